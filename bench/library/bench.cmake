if(TARGET rulka-library-server-core)
  set(RULKA_BENCH_LIBS rulka-library-server-core rulka-library rulka-format rulka-core rulka-base)
  # Where scripts/test-cluster is, for a run without a cluster of its own.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               RULKA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
