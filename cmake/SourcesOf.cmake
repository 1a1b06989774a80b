# sources_of(VAR TARGET): TARGET's source files as absolute paths, for a
# build that compiles a part's code outside CMake's own targets (the clang++
# fuzz targets, a benchmark flavour with other flags).
function(sources_of var target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(out)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    list(APPEND out ${path})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()
