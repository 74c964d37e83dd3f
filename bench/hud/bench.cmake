set(RULKA_BENCH_LIBS rulka-ui rulka-core rulka-localization rulka-base)
