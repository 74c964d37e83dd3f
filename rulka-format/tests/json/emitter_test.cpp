/*
 * Checks that one sequence of emitter calls gives the expected JSON along several routes: built
 * into a tree, streamed through a sink, built as stored text, and streamed as stored text. Emit
 * callbacks drive a JsonEmitter and know nothing of the route, so the same callback can run on two
 * of them and the results be compared. Tree and stored output have sorted keys and floats widened
 * to double, while the plain stream keeps call order and short floats. In the streaming tests
 * finish() comes last and reports whether writing succeeded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rulka/format/json/emitter.hpp"
#include "rulka/format/records/record.hpp"
#include "text/text_repair.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

// The keys come in an order that is not sorted, so sorted output and call-order output differ for
// this sample. It also covers an absent id, a NaN float and an empty object, plus a ready-made
// JsonValue placed between emitter calls.
void emit_sample(JsonEmitter& out) {
  out.begin_object();
  serialize_f32_field(out, "zeta", 0.1f);
  serialize_optional_id_field(out, "materialID", std::nullopt);
  out.key("list");
  out.begin_array();
  out.u64_value(1);
  out.i64_value(-2);
  out.f32_value(std::numeric_limits<float>::quiet_NaN());
  out.begin_object();
  out.end_object();
  out.end_array();
  serialize_text_field(out, "Alpha", "a\"b");
  out.key("payload");
  out.json_value(JsonValue(JsonObject{{"b", JsonValue(1.0)}, {"a", JsonValue(nullptr)}}));
  out.end_object();
}

// Keys sort by byte value, which puts "Alpha" before "list" because capitals precede lower-case
// letters. The tree holds doubles, so 0.1f prints with the digits of its widened value, and NaN
// becomes null.
TEST(JsonEmitter, TreeModeSortsAndWidensFloats) {
  const JsonValue tree = build_json_value(emit_sample);
  EXPECT_EQ(print_json(tree), R"({"Alpha":"a\"b","list":[1,-2,null,{}],"materialID":null,"payload":{"a":null,"b":1.0},)"
                              R"("zeta":0.10000000149011612})");
}

// Members stay in call order here, apart from those inside "payload": that value arrives as a
// finished JsonObject, which is already sorted.
TEST(JsonEmitter, StreamModeKeepsCallOrderAndShortFloats) {
  std::string text;
  int writes = 0;
  JsonEmitter out([&](std::string_view chunk) {
    text.append(chunk);
    ++writes;
    return true;
  });
  emit_sample(out);
  EXPECT_TRUE(out.finish());
  EXPECT_EQ(text,
            R"({"zeta":0.1,"materialID":null,"list":[1,-2,null,{}],"Alpha":"a\"b","payload":{"a":null,"b":1.0}})");
  // The sample is short, so the whole text reaches the sink in a single piece.
  EXPECT_EQ(writes, 1);
}

// The numbers 0 to 19999 take 88890 digits, which with 19999 commas and two brackets makes 108891
// bytes. With pieces under 9000 bytes, the sink must be called at least 13 times, and the pieces
// joined must still parse.
TEST(JsonEmitter, StreamFlushesInChunksAndReportsASinkFailure) {
  std::string text;
  std::size_t largest = 0;
  JsonEmitter out([&](std::string_view chunk) {
    text.append(chunk);
    largest = std::max(largest, chunk.size());
    return true;
  });
  out.begin_array();
  for (int i = 0; i < 20000; ++i) out.u64_value(static_cast<std::uint64_t>(i));
  out.end_array();
  EXPECT_TRUE(out.finish());
  EXPECT_LT(largest, 9000u);
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<JsonArray>(parsed->value).size(), 20000u);

  // This array would be 40001 bytes long, several pieces' worth. After the first refusal the sink
  // must not be called again, though the emitter still accepts calls; the failure shows in the
  // result of finish().
  int calls = 0;
  JsonEmitter failing([&](std::string_view) {
    ++calls;
    return false;
  });
  failing.begin_array();
  for (int i = 0; i < 20000; ++i) failing.u64_value(7);
  failing.end_array();
  EXPECT_FALSE(failing.finish());
  EXPECT_EQ(calls, 1);
}

// Stored text is the printed tree, whatever order the members come in.
TEST(JsonEmitter, StoredTextIsThePrintedTree) {
  const std::string large(5000, 'L');
  const std::function<void(JsonEmitter&)> cases[] = {
      emit_sample,
      [](JsonEmitter& out) {  // nothing but an empty object
        out.begin_object();
        out.end_object();
      },
      [&](JsonEmitter& out) {  // the largest member first, last and in the middle; nested disorder
        out.begin_array();
        // The keys are emitted as c, b, a. With place 0 the large member is emitted first but
        // sorts last; with place 2 it is emitted last and sorts first.
        for (int place = 0; place < 3; ++place) {
          out.begin_object();
          for (int k = 0; k < 3; ++k) {
            out.key(std::string(1, static_cast<char>('c' - k)));
            if (k == place) {
              out.begin_object();
              serialize_text_field(out, "z", large);
              serialize_u64_field(out, "a", 1);
              out.end_object();
            } else {
              out.i64_value(-k);
            }
          }
          out.end_object();
        }
        out.end_array();
      },
      [](JsonEmitter& out) {  // a key given twice keeps its last value, wherever it stands
        // Expected members are a=5, b=3 and c=4, so an earlier value must be dropped even when
        // other members were written between the two.
        out.begin_object();
        serialize_u64_field(out, "b", 1);
        serialize_u64_field(out, "a", 2);
        serialize_u64_field(out, "b", 3);
        serialize_u64_field(out, "c", 4);
        serialize_u64_field(out, "a", 5);
        out.end_object();
      },
      [](JsonEmitter& out) {  // text that is not UTF-8, in keys (two repair alike) and values
        out.begin_object();
        serialize_text_field(out, "k\xFF", "v\xC0\xAF");
        serialize_text_field(out, "k\xFE", "second");
        serialize_text_field(out, "j", "plain");
        out.key("free");
        out.json_value(JsonValue(JsonObject{{"\xE2\x82", JsonValue("x\xFF")}, {"a", JsonValue(2.5)}}));
        out.end_object();
      },
  };
  for (const auto& emit : cases) {
    JsonValue tree = build_json_value(emit);
    // The tree keeps the bytes as emitted until this step, so it is repaired before printing.
    // build_stored_text gets the same callback without any such step and must arrive at the
    // repaired text itself.
    replace_invalid_utf8(tree);
    EXPECT_EQ(build_stored_text(emit), print_json(tree));
  }
}

// Streamed, the stored text is the same, handed over as it becomes final;
// what may still be rearranged is held, what was promised in order is not.
TEST(JsonEmitter, StreamedStoredTextIsTheStoredText) {
  // Each record is emitted as z, m, a and must come out as a, m, z, so its text is not final until
  // end_object().
  auto records = [](JsonEmitter& out, int count) {
    out.begin_array();
    for (int i = 0; i < count; ++i) {
      out.begin_object();  // keys out of order: rearranged when it closes
      serialize_u64_field(out, "z", static_cast<std::uint64_t>(i));
      serialize_text_field(out, "m", "middle");
      serialize_f32_field(out, "a", 0.1f * static_cast<float>(i));
      out.end_object();
    }
    out.end_array();
  };
  struct Case {
    const char* name;
    std::function<void(JsonEmitter&)> emit;
    bool streams;  // hands over pieces well before the end
  };
  const Case cases[] = {
      {"a small mixed document", emit_sample, false},
      {"promised levels around many records",
       [&](JsonEmitter& out) {
         out.begin_object();
         // The promise covers the object just opened, not the records inside it, which still
         // arrive unsorted. Nested objects make their own promise, as "inner" does below.
         out.keys_in_order();
         out.key("a");
         records(out, 3000);
         out.key("b");
         out.begin_object();
         out.keys_in_order();
         out.key("inner");
         records(out, 3000);
         out.end_object();
         out.key("c");
         out.u64_value(3);
         out.end_object();
       },
       true},
      {"an unpromised object holds everything inside it",
       [&](JsonEmitter& out) {
         // Without a promise, "a" may still move in front of "z", so nothing of "z" is final
         // before the outer object closes. The promise made by the object under "a" does not
         // change that.
         out.begin_object();
         out.key("z");
         records(out, 3000);
         out.key("a");
         out.begin_object();
         out.keys_in_order();
         out.key("x");
         records(out, 10);
         out.end_object();
         out.end_object();
       },
       false},
  };
  for (const Case& c : cases) {
    std::string text;
    std::size_t pieces_before_end = 0;
    JsonEmitter out(
        [&](std::string_view piece) {
          text.append(piece);
          ++pieces_before_end;
          return true;
        },
        TextForm::Stored);
    c.emit(out);
    // The count is taken before finish(), which may hand over what is still held. More than one
    // piece by this point means the text was streamed during the calls.
    const std::size_t held_to_the_end = pieces_before_end;
    EXPECT_TRUE(out.finish()) << c.name;
    EXPECT_EQ(text, build_stored_text(c.emit)) << c.name;
    EXPECT_EQ(held_to_the_end > 1, c.streams) << c.name;
  }

  // A promise broken after its first members went out is reported.
  JsonEmitter broken([](std::string_view) { return true; }, TextForm::Stored);
  broken.begin_object();
  broken.keys_in_order();
  broken.key("b");
  // A record takes at least 28 bytes, so 3000 of them exceed 84000 bytes and part of "b" has left
  // before "a" arrives. "a" can then no longer be put first, and finish() must return false.
  records(broken, 3000);
  broken.key("a");
  broken.u64_value(1);
  broken.end_object();
  EXPECT_FALSE(broken.finish());
}

// The ids go in from 9 down to 0, so writing them in insertion order would fail. The strict
// comparison below also fails if an id is written twice.
TEST(JsonEmitter, IdSetsAreWrittenSorted) {
  IdSet ids;
  for (int i = 9; i >= 0; --i) {
    Uuid id;
    id.bytes[15] = static_cast<std::uint8_t>(i);
    ids.insert(id);
  }
  const JsonValue tree = build_json_value([&](JsonEmitter& out) {
    out.begin_object();
    serialize_id_set_field(out, "hiddenFaceIDs", ids);
    out.end_object();
  });
  const auto& list = std::get<JsonArray>(std::get<JsonObject>(tree.value).at("hiddenFaceIDs").value);
  ASSERT_EQ(list.size(), 10u);
  for (std::size_t i = 1; i < list.size(); ++i) {
    EXPECT_LT(std::get<std::string>(list[i - 1].value), std::get<std::string>(list[i].value));
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
