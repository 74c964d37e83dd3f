# The core alone: no format, interface or GL libraries.
set(RULKA_BENCH_LIBS rulka-core rulka-base)
