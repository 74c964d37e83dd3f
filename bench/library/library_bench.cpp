// A searched list page of the library back end, through the real client
// and server, over a database of N publications. Uses the cluster named by
// RULKA_TEST_PG_INFO, or starts a throw-away one (scripts/test-cluster).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "rulka/library/client.hpp"
#include "rulka/library/publications.hpp"
#include "rulka/library_server/database.hpp"
#include "rulka/library_server/server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace rulka::library_server;

const fs::path kSourceRoot = RULKA_SOURCE_DIR;

// Either borrows a cluster or owns one: own_info stays empty for a borrowed cluster, and the
// destructor stops only a cluster whose own_info is set.
struct Cluster {
  std::string socket;
  std::string user = "rulka";
  fs::path own_info;  // set when this program started the cluster

  Cluster() {
    std::string info;
    if (const char* given = std::getenv("RULKA_TEST_PG_INFO")) {
      info = given;
    } else {
      // The process id keeps the info files of runs at the same time apart.
      own_info = fs::temp_directory_path() / ("rulka-bench-pg-" + std::to_string(getpid()));
      info = own_info.string();
      const std::string command =
          (kSourceRoot / "rulka-library-server/scripts/test-cluster").string() + " start " + info;
      if (std::system(command.c_str()) != 0) throw std::runtime_error("could not start a PostgreSQL cluster");
    }
    // The info file is read for its "socket=" line, whose value starts after those 7 characters:
    // "socket=/tmp/pg" gives "/tmp/pg". A started cluster must have this file written by the time
    // the script returns.
    std::ifstream in(info);
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with("socket=")) socket = line.substr(7);
  }
  ~Cluster() {
    if (!own_info.empty()) {
      const std::string command =
          (kSourceRoot / "rulka-library-server/scripts/test-cluster").string() + " stop " + own_info.string();
      (void)std::system(command.c_str());
    }
  }
};

struct Certificate {
  fs::path folder = fs::temp_directory_path() / ("rulka-bench-tls-" + std::to_string(getpid()));
  Certificate() {
    fs::create_directories(folder);
    const std::string f = folder.string();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        f + "/key.pem -out " + f + "/cert.pem 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed");
  }
  ~Certificate() {
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// The thread runs serve() on a plain pointer to the server, so it must be joined before the server
// is destroyed.
struct Library {
  std::string database;
  std::unique_ptr<LibraryServer> server;
  std::thread thread;
  rulka::library::LibraryClient client;
};

// One database of `count` publications and a server over it, per size.
class Fixture {
 public:
  // Built on the first request for a count and reused afterwards, so repeated runs of a benchmark
  // don't fill the database again. If make throws, the slot stays null and the next request tries
  // anew.
  Library& library(std::int64_t count) {
    auto& slot = libraries_[count];
    if (!slot) slot = make(count);
    return *slot;
  }
  // Stop lets serve() return, the join waits for that, and only then do the server and its
  // database go. The drop connects to "postgres" because PostgreSQL refuses to drop the database a
  // session is connected to.
  ~Fixture() {
    for (auto& [count, library] : libraries_) {
      library->server->stop();
      library->thread.join();
      library->server.reset();
      if (auto admin = DbConnection::open(cluster_.socket, 5432, "postgres", cluster_.user))
        admin->exec_script("DROP DATABASE IF EXISTS " + library->database + " WITH (FORCE)");
    }
  }

 private:
  std::unique_ptr<Library> make(std::int64_t count) {
    auto library = std::make_unique<Library>();
    library->database = "rulka_bench_" + std::to_string(getpid()) + "_" + std::to_string(count);
    auto admin = DbConnection::open(cluster_.socket, 5432, "postgres", cluster_.user);
    // exec_script returns a value holding the error when it fails, so a true result here means
    // failure.
    if (!admin || admin->exec_script("CREATE DATABASE " + library->database)) throw std::runtime_error("database");
    auto owner = DbConnection::open(cluster_.socket, 5432, library->database, cluster_.user);
    if (!owner || run_migrations(*owner, built_in_migrations())) throw std::runtime_error("migrations");
    // Titles from a small vocabulary: "walnut" is in one title of 16.
    const std::string fill =
        "INSERT INTO library.users (id, provider, subject) SELECT gen_random_uuid(), 'bench', 'u' || g "
        "FROM generate_series(1, 1000) g;"
        "WITH u AS (SELECT array_agg(id) AS ids FROM library.users), "
        "w AS (SELECT ARRAY['oak','pine','walnut','steel','glass','birch','maple','brass','stone','clay','resin',"
        "'cedar','ash','iron','teak','cork'] AS a, ARRAY['chair','table','lamp','stool','shelf','vase','desk',"
        "'bench'] AS b) "
        "INSERT INTO library.publications (id, owner_id, document_id, status, title, author, summary, tags, license, "
        "package_path, thumbnail_path, byte_size, sha256, modified_at, search_document) "
        "SELECT gen_random_uuid(), u.ids[1 + g % 1000], gen_random_uuid(), 'published', "
        "w.a[1 + g % 16] || ' ' || w.b[1 + (g / 16) % 8] || ' ' || g, 'Author ' || (g % 97), "
        "'A model number ' || g, ARRAY[w.b[1 + (g / 16) % 8]], 'CC0', 'x/y/project.astevarulka', "
        "'x/y/thumbnail.png', 1000, repeat('0', 64), now() - make_interval(secs => g), "
        "lower(w.a[1 + g % 16] || ' ' || w.b[1 + (g / 16) % 8] || ' ' || g || ' author ' || (g % 97) || "
        "' a model number ' || g || ' ' || w.b[1 + (g / 16) % 8]) "
        "FROM generate_series(1, " +
        std::to_string(count) +
        ") g, u, w;"
        "ANALYZE library.publications;";
    // Row g = 18 shows the pattern: 1 + 18 % 16 = 3 picks walnut, 1 + (18 / 16) % 8 = 2 picks
    // table, so the title is "walnut table 18". Walnut falls on g = 2, 18, 34 and so on: 63 rows
    // of 1,000 and 6,250 of 100,000. Row 1 is the newest, each later row a second older. ANALYZE
    // gives the planner statistics for the new rows.
    if (auto e = owner->exec_script(fill)) throw std::runtime_error(*e);
    ServerSettings settings;
    settings.address = "127.0.0.1";
    // Port 0 lets the system choose a free port, which is read back once the server runs.
    settings.port = 0;
    settings.cert_file = (certificate_.folder / "cert.pem").string();
    settings.key_file = (certificate_.folder / "key.pem").string();
    settings.db_socket_dir = cluster_.socket;
    settings.db_name = library->database;
    settings.db_owner = cluster_.user;
    settings.threads = 2;
    auto server = LibraryServer::create(settings, {});
    if (!server) throw std::runtime_error(server.error());
    library->server = std::move(*server);
    // serve() holds its thread until the server stops, so it gets its own; the wait that follows
    // keeps the port from being read too early.
    library->thread = std::thread([s = library->server.get()] { s->serve(); });
    while (!library->server->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rulka::library::Config config;
    config.url = "https://127.0.0.1:" + std::to_string(library->server->port());
    config.publishable_key = settings.publishable_key;
    config.ca_file = (certificate_.folder / "cert.pem").string();
    auto client = rulka::library::create_library_client(config);
    if (!client) throw std::runtime_error("client");
    library->client = std::move(*client);
    return library;
  }

  // Members are destroyed in reverse order, so the cluster outlasts the databases and servers that
  // use it.
  Cluster cluster_;
  Certificate certificate_;
  std::map<std::int64_t, std::unique_ptr<Library>> libraries_;
};

// Built on first use, so a run whose filter picks none of these benchmarks starts no cluster.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The library is fetched before the loop, which keeps its setup out of the timing. "records" is
// the row count of the last page read.
void run_search(benchmark::State& state, const std::string& query, std::uint64_t page) {
  auto& library = fixture().library(state.range(0));
  rulka::library::CancelFlag cancel{false};
  std::size_t records = 0;
  for (auto _ : state) {
    auto page_records = rulka::library::list_publications(library.client, query, page, cancel);
    if (!page_records) {
      state.SkipWithError("list failed");
      return;
    }
    records = page_records->size();
  }
  state.counters["records"] = static_cast<double>(records);
}

// A common word: a full first page.
void BM_LibrarySearchCommon(benchmark::State& state) { run_search(state, "walnut", 0); }
// A word no title holds: the index answers with nothing.
void BM_LibrarySearchMissing(benchmark::State& state) { run_search(state, "zebrawood", 0); }
// Deep in the results of a common word.
void BM_LibrarySearchPage40(benchmark::State& state) { run_search(state, "walnut", 40); }
// No search: the newest 24.
void BM_LibraryListNewest(benchmark::State& state) { run_search(state, "", 0); }

BENCHMARK(BM_LibrarySearchCommon)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySearchMissing)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Only the largest size reaches this deep: 40 pages of 24 skip 960 matches, while 10,000 rows hold
// just 625 walnut titles.
BENCHMARK(BM_LibrarySearchPage40)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryListNewest)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
