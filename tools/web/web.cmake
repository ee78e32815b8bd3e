# web.cmake -- the web build of the same sources: configured with emcmake into
# its own build folder (web.sh does it), it compiles the show's core, the
# music on libopenmpt built for wasm (tools/web/build_libopenmpt.sh) and the
# web platform into build-web/site/: index.html, intro.js, intro.wasm, the
# composed song, the poster and icons, the web app manifest and the service
# worker that keeps the site for playing offline (sw.js). No SDL, libpng, threads or FFmpeg; the desktop-only files
# are left out.
set(INTRO_OPENMPT_WASM "" CACHE PATH "libopenmpt built for wasm: has include/ and lib/libopenmpt.a")
set(INTRO_SONG "" CACHE FILEPATH "the composed brutku.s3m, copied into the site")
set(INTRO_POSTER "" CACHE FILEPATH "the page's poster (the desktop build's poster.png), copied into the site")
set(INTRO_ICONS "" CACHE PATH "the folder of the desktop build's icons: intro.png (256 px), intro-192.png, intro-512.png")
set(INTRO_SITE_URL "" CACHE STRING
    "the site's address (http:// or https://), for absolute addresses in a shared link's preview; empty: relative")
if(NOT EXISTS "${INTRO_OPENMPT_WASM}/lib/libopenmpt.a")
  message(FATAL_ERROR "INTRO_OPENMPT_WASM must name the output of tools/web/build_libopenmpt.sh")
endif()
if(NOT EXISTS "${INTRO_SONG}")
  message(FATAL_ERROR "INTRO_SONG must name the composed brutku.s3m")
endif()
if(NOT EXISTS "${INTRO_POSTER}")
  message(FATAL_ERROR "INTRO_POSTER must name the desktop build's poster.png")
endif()
set(web_icons intro.png intro-192.png intro-512.png)
foreach(icon ${web_icons})
  if(NOT EXISTS "${INTRO_ICONS}/${icon}")
    message(FATAL_ERROR "INTRO_ICONS must name the folder of the desktop build's icons (${icon} is not there)")
  endif()
endforeach()

# libopenmpt reports a module it cannot load by throwing, and the show stops
# by throwing: catching needs -fexceptions in this emscripten. (The top-level
# -ffp-contract=off keeps the floating point as the desktop's.) The scenes'
# loops are vectorized with WebAssembly's 128-bit SIMD, which every current
# browser runs: lane by lane the same arithmetic; ?record runs some 15 % faster.
# -msse2 gives the code written with SSE2 intrinsics for the desktop (the
# blur, the stripes' walk) the same path here, emscripten's headers turning
# each into the same operation in WebAssembly's SIMD: the blur takes 0.7 of
# its plain loop's time. -mbulk-memory makes the frames' copies and clears
# single memory.copy/fill instructions instead of calls out to JavaScript.
add_compile_options(-fexceptions -msimd128 -msse2 -mbulk-memory)

set(web_site ${CMAKE_BINARY_DIR}/site)
set(web_root ${CMAKE_SOURCE_DIR})
# The core as it is (base, gfx, music, show, scenes), of the recording the
# recorder with its output clock and timeline (the ?record run, which keeps
# its timeline in memory), the runner without the desktop's sound device,
# main without the desktop's entries, screenshots and
# sound-device wiring, and of the platforms only the page's and the null one
# (with the CRT look's model, which the page draws with):
# the window, the sound device, the file writers and signals are the desktop's.
file(GLOB web_sources CONFIGURE_DEPENDS
  ${web_root}/src/base/*.cpp ${web_root}/src/gfx/*.cpp ${web_root}/src/music/*.cpp
  ${web_root}/src/show/*.cpp ${web_root}/src/scenes/*.cpp ${web_root}/src/run/*.cpp
  ${web_root}/src/main/*.cpp
  ${web_root}/src/record/recorder.cpp ${web_root}/src/record/output_clock.cpp
  ${web_root}/src/record/timeline.cpp
  ${web_root}/src/platform/web_*.cpp
  ${web_root}/src/platform/crt_look.cpp ${web_root}/src/platform/cpu_scaler.cpp)
list(FILTER web_sources EXCLUDE REGEX
  "/src/(main/(main|record_main|module_path|screenshot)|run/live_music)\\.cpp$")

add_executable(intro_web ${web_sources})
target_include_directories(intro_web PRIVATE ${web_root}/src ${INTRO_OPENMPT_WASM}/include)
target_compile_definitions(intro_web PRIVATE INTRO_VERSION="${PROJECT_VERSION}")
target_link_libraries(intro_web PRIVATE ${INTRO_OPENMPT_WASM}/lib/libopenmpt.a)
# The page's script: the parts in web/page/, joined in the order of their
# names into the one --pre-js file.
file(GLOB web_page_parts CONFIGURE_DEPENDS ${web_root}/web/page/*.js)
list(SORT web_page_parts)
set(web_pre_js ${CMAKE_BINARY_DIR}/page.js)
add_custom_command(
  OUTPUT ${web_pre_js}
  COMMAND ${CMAKE_COMMAND} -DOUT=${web_pre_js} "-DPARTS=${web_page_parts}"
          -P ${web_root}/tools/web/join_page.cmake
  DEPENDS ${web_page_parts} ${web_root}/tools/web/join_page.cmake
  VERBATIM)
add_custom_target(web_page_script DEPENDS ${web_pre_js})
target_link_options(intro_web PRIVATE
  -fexceptions -msimd128
  -sENVIRONMENT=web
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # The library never waits: its functions need no unwinding.
  "-sASYNCIFY_REMOVE=['*OpenMPT*','*openmpt*']"
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','UTF8ToString']"
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  --pre-js ${web_pre_js})
set_target_properties(intro_web PROPERTIES
  OUTPUT_NAME intro SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${web_site}
  LINK_DEPENDS ${web_pre_js})
add_dependencies(intro_web web_page_script)

# The poster, the icons, the manifest and the song beside the program; then
# the page (with the site's address in its preview tags) and the service
# worker, versioned by a hash of everything it keeps, once all of it is there.
set(web_copies ${web_site}/brutku.s3m ${web_site}/poster.png ${web_site}/manifest.webmanifest)
set(web_copy_commands
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${INTRO_SONG} ${web_site}/brutku.s3m
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${INTRO_POSTER} ${web_site}/poster.png
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_root}/web/manifest.webmanifest ${web_site}/manifest.webmanifest)
set(web_icon_sources)
foreach(icon ${web_icons})
  list(APPEND web_copies ${web_site}/${icon})
  list(APPEND web_icon_sources ${INTRO_ICONS}/${icon})
  list(APPEND web_copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${INTRO_ICONS}/${icon} ${web_site}/${icon})
endforeach()
add_custom_command(
  OUTPUT ${web_copies}
  ${web_copy_commands}
  DEPENDS ${INTRO_SONG} ${INTRO_POSTER} ${web_icon_sources} ${web_root}/web/manifest.webmanifest
  VERBATIM)
add_custom_command(
  OUTPUT ${web_site}/index.html ${web_site}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${web_root}/web -DSITE=${web_site} -DSITE_URL=${INTRO_SITE_URL}
          -P ${web_root}/tools/web/make_site.cmake
  DEPENDS ${web_copies} intro_web ${web_root}/web/index.html ${web_root}/web/sw.js
          ${web_root}/tools/web/make_site.cmake
  VERBATIM)
add_custom_target(web_site ALL DEPENDS ${web_site}/index.html ${web_site}/sw.js)
