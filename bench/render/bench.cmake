set(RULKA_BENCH_LIBS rulka-render rulka-core rulka-base)
