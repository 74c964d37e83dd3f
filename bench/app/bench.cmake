# The program's shell; GL for the whole path of an edit drawn offscreen.
set(RULKA_BENCH_LIBS rulka-app-shell PkgConfig::RULKA_EPOXY)
