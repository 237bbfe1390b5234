# Shared build helpers.

set(QV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(qv_warnings target)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
endfunction()

# qv_glob(<out-var> <dir> <patterns...>): every file below <dir> matching the
# patterns, re-checked at each build so new files need no CMake edit.
function(qv_glob out dir)
  set(globs)
  foreach(p IN LISTS ARGN)
    list(APPEND globs "${dir}/${p}")
  endforeach()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${globs})
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Directories of the given files, for include paths.
function(qv_dirs_of out)
  set(dirs)
  foreach(f IN LISTS ARGN)
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# qv_unity(<target> <batch-size>): a unity build of the target when QV_UNITY is
# on. Files with compile settings of their own stay out of the batches.
function(qv_unity target batch)
  if(QV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A coroutine frame that holds a file-local type warns once that file
    # is not the first of its batch; the type stays local all the same.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qv_bind_own_functions(<target>): a shared library's calls to its own
# functions, and its vtables' slots for them, are bound when it is linked
# instead of being looked up by name each time the library is loaded, as Qt's
# own libraries are built. Its data (meta-objects, meta-type records) is
# still looked up, so every library and program shares one copy of each.
function(qv_bind_own_functions target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
  endif()
endfunction()
