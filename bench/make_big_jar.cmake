# Writes OUT_DIR/Big.jar, a real ZIP of about 5 MB that deflate cannot
# shrink much (seeded random text, the same on every build), and its
# descriptor OUT_DIR/Big.jad.
#   cmake -DOUT_DIR=... -P make_big_jar.cmake
set(tree ${OUT_DIR}/big_jar)
file(REMOVE_RECURSE ${tree})
set(attributes "MIDlet-Name: Big\nMIDlet-Version: 1.0\nMIDlet-Vendor: Korvane Bench\n")
file(WRITE ${tree}/META-INF/MANIFEST.MF "Manifest-Version: 1.0\n${attributes}")
foreach(part RANGE 1 7)
  string(RANDOM LENGTH 1000000 RANDOM_SEED ${part} text)
  file(WRITE ${tree}/res/part${part}.bin "${text}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT_DIR}/Big.jar --format=zip
                        --mtime=2009-06-12 META-INF res
                WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUT_DIR}/Big.jad "${attributes}MIDlet-Jar-URL: Big.jar\n")
file(REMOVE_RECURSE ${tree})
