set(RULKA_BENCH_LIBS rulka-render platform rulka-core rulka-base PkgConfig::RULKA_EPOXY)
