tessel_add_benchmark(q5_vm SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_vm.cc LIBS q5_core)
# The start-up benchmark runs the program itself.
target_compile_definitions(bench_q5_vm PRIVATE Q5_PROGRAM="$<TARGET_FILE:q5>")
# The program's start from its image needs the image the build writes.
add_dependencies(bench_q5_vm q5_vm_image)
