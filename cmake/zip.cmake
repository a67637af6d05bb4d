# The inflate and zip tests and the inflate benchmark compare against zlib; the program never links it.
foreach(target core_inflate_test core_zip_test zarv_inflate_bench inflate_fuzz)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE z)
  endif()
endforeach()
