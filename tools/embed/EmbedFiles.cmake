# qz_embed_default_style_sheet(<target>): compiles the default style sheet and its icons
# (resources/default_css/*) into <target> as byte arrays, through embed-files.cmake at build time.
function(qz_embed_default_style_sheet target root)
  file(GLOB files CONFIGURE_DEPENDS ${root}/resources/default_css/*)
  list(SORT files)
  string(REPLACE ";" "|" file_list "${files}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/DefaultStyleSheetData.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DNAMESPACE=qz::css -DFUNCTION=defaultStyleSheetFiles
            -DHEADER=qz/css/DefaultStyleSheet.h -DPREFIX=/resources/default_css/ "-DFILES=${file_list}"
            -P ${root}/tools/embed/embed-files.cmake
    DEPENDS ${files} ${root}/tools/embed/embed-files.cmake
    COMMENT "Embedding the default style sheet"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
