# The inflate and zip tests and the inflate benchmark compare against zlib, and the program's tests make an
# archive with it; the program never links it.
foreach(target core_inflate_test core_zip_test dos_program_test zarv_inflate_bench inflate_fuzz)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE z)
  endif()
endforeach()
