# The subtraction needs only the core.
set(RULKA_BENCH_LIBS rulka-core rulka-base)
