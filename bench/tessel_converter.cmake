# Converter scripts: instantiating a script against copying it line by line.
tessel_add_benchmark(tessel_converter SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_converter.cc LIBS tessel_output)
# The converter runner: a short program through CConverterJob against q5
# started bare on the same file.
tessel_add_benchmark(tessel_converter_job SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_converter_job.cc LIBS tessel_output)
add_dependencies(bench_tessel_converter_job q5 q5_vm_image)
target_compile_definitions(bench_tessel_converter_job PRIVATE Q5_BINARY="$<TARGET_FILE:q5>")
