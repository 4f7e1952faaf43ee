# The panel artwork: tools/skingen draws every image of the three skins and writes them
# into the build tree: the PNG files (skins/png/<skin>/), the three image sets as one C++
# source compiled into the plug-in, and review pictures of the composed panel
# (skins/preview/). It runs again only when its sources, the image list or the layout
# table change.

set(TVQ_SKIN_FONT_DIR /usr/share/fonts/truetype/dejavu)
set(TVQ_SKIN_FONTS
    ${TVQ_SKIN_FONT_DIR}/DejaVuSans.ttf
    ${TVQ_SKIN_FONT_DIR}/DejaVuSans-Bold.ttf
    ${TVQ_SKIN_FONT_DIR}/DejaVuSansCondensed-Bold.ttf)
foreach(font ${TVQ_SKIN_FONTS})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "The panel artwork needs ${font} (Debian packages fonts-dejavu-core "
                        "and fonts-dejavu-extra; scripts/setup.sh installs them).")
  endif()
  tvq_uses_system_file(${font})
endforeach()

file(GLOB TVQ_SKINGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/skingen/*.cpp)
juce_add_console_app(tvq_skingen PRODUCT_NAME "tvq_skingen")
target_sources(tvq_skingen PRIVATE ${TVQ_SKINGEN_SOURCES})
target_include_directories(tvq_skingen PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(tvq_skingen PRIVATE
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(tvq_skingen PRIVATE
    juce::juce_graphics
    juce::juce_recommended_config_flags)
tvq_our_target(tvq_skingen JUCE)
# The generator is a build tool: a sanitizer build does not instrument it (nor the JUCE
# modules compiled into it), which keeps its compile and its run short.
foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(tvq_skingen_options tvq_skingen ${prop})
  if(tvq_skingen_options)
    list(FILTER tvq_skingen_options EXCLUDE REGEX "^-f(no-)?sanitize")
    set_property(TARGET tvq_skingen PROPERTY ${prop} ${tvq_skingen_options})
  endif()
endforeach()

set(TVQ_SKIN_OUT ${CMAKE_BINARY_DIR}/skins)
set(TVQ_SKIN_SOURCE ${TVQ_SKIN_OUT}/SkinImageData.cpp)
add_custom_command(
    OUTPUT ${TVQ_SKIN_SOURCE}
    COMMAND tvq_skingen --fonts ${TVQ_SKIN_FONTS} --png-dir ${TVQ_SKIN_OUT}/png --cpp ${TVQ_SKIN_SOURCE}
            --preview-dir ${TVQ_SKIN_OUT}/preview
    DEPENDS tvq_skingen ${TVQ_SKIN_FONTS}
            ${CMAKE_SOURCE_DIR}/skins/SkinManifest.h ${CMAKE_SOURCE_DIR}/skins/SkinLayout.h
    COMMENT "Drawing the panel artwork"
    VERBATIM)
target_sources(Tvq7700Plugin PRIVATE ${TVQ_SKIN_SOURCE})
