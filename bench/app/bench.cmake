set(RULKA_BENCH_LIBS rulka-app-shell)
