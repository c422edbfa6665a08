# Every library of the tree has include folders of its own under <build>/include/<target>, in
# which its headers are linked file by file as "<folder>/<name>.h". A target sees only the
# headers of what it links, so a line that includes against the arrows does not build.
#
# kv_library(<target> <folder> [INTERFACE] [SOURCES <file>...] [PUBLIC_HEADERS <file>...])
#   <folder>: the library's folder from the tree's root (winlib, client/send); its sources are
#   named relative to it. INTERFACE: headers only. Without PUBLIC_HEADERS every header of the
#   folder is the library's face. With them only those are; the folder's other headers are
#   private: its own sources see them, and so do the targets given them by kv_private_scope
#   (the library's program, its tests). A subfolder is a library of its own.
function(kv_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "INTERFACE" "" "SOURCES;PUBLIC_HEADERS")
  set(source_dir ${CMAKE_SOURCE_DIR}/${folder})
  set(scope ${CMAKE_BINARY_DIR}/include/${target})
  # Links only: removing the folder never reaches the sources they point at.
  file(REMOVE_RECURSE ${scope})
  file(GLOB headers RELATIVE ${source_dir} CONFIGURE_DEPENDS ${source_dir}/*.h)
  if(arg_PUBLIC_HEADERS)
    set(public_headers ${arg_PUBLIC_HEADERS})
  else()
    set(public_headers ${headers})
  endif()
  kv_link_headers(${source_dir} ${scope}/public/${folder} ${public_headers})

  if(arg_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${scope}/public)
  else()
    list(TRANSFORM arg_SOURCES PREPEND ${source_dir}/)
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target} PUBLIC ${scope}/public)
  endif()
  if(arg_PUBLIC_HEADERS)
    kv_link_headers(${source_dir} ${scope}/private/${folder} ${headers})
    set_target_properties(${target} PROPERTIES KV_PRIVATE_SCOPE ${scope}/private)
    if(NOT arg_INTERFACE)
      target_include_directories(${target} PRIVATE ${scope}/private)
    endif()
  endif()
endfunction()

function(kv_link_headers source_dir scope_dir)
  file(MAKE_DIRECTORY ${scope_dir})
  foreach(header ${ARGN})
    if(NOT EXISTS ${source_dir}/${header})
      message(FATAL_ERROR "${source_dir}/${header}: no such header")
    endif()
    file(CREATE_LINK ${source_dir}/${header} ${scope_dir}/${header} SYMBOLIC)
  endforeach()
endfunction()

# Gives <target> the private headers of each library named after it (nothing for a library
# whose whole folder is public).
function(kv_private_scope target)
  foreach(library ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},KV_PRIVATE_SCOPE>)
  endforeach()
endfunction()
