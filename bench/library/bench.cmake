if(TARGET rulka-library-server-core)
  set(RULKA_BENCH_LIBS rulka-library-server-core rulka-library rulka-format rulka-core rulka-base)
endif()
