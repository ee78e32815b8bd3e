# cmake -DINTRO= -DICON_TOOL= -DMODULE= -DWORK= -DOUT= -DOUT_192= -DOUT_512= -DPOSTER= -P make_icon.cmake
# Records the whole show into WORK (about a second), cuts frame 850 (the warped
# ring, whole and centred) to the icon, 256 px (OUT) and the 192 and 512 px
# sizes an installed web app asks for (OUT_192, OUT_512), keeps frame 2000 (the
# landscape under its sun) as the page's poster and removes the recording.
# The program's chatter is shown only when something fails.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${INTRO} --record ${WORK} --seed 12:34:56.78 --module ${MODULE}
  RESULT_VARIABLE code OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT code EQUAL 0)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "recording for the icon failed (${code}):\n${said}")
endif()
# 192 x 160 source pixels at (64, 20): a 4:3 screen showed each pixel 5 wide and
# 6 high, so 192 x 5 = 160 x 6 is a square there.
foreach(size 256 192 512)
  if(size EQUAL 256)
    set(out ${OUT})
  else()
    set(out ${OUT_${size}})
  endif()
  execute_process(
    COMMAND ${ICON_TOOL} ${WORK}/frames/000850.png ${out} 64 20 192 160 ${size}
    RESULT_VARIABLE code ERROR_VARIABLE said)
  if(NOT code EQUAL 0)
    break()
  endif()
endforeach()
if(code EQUAL 0)
  file(COPY_FILE ${WORK}/frames/002000.png ${POSTER} RESULT code)
endif()
file(REMOVE_RECURSE ${WORK})
if(NOT code EQUAL 0)
  message(FATAL_ERROR "making the icon failed:\n${said}")
endif()
