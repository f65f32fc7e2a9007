#!/usr/bin/env bash
# Rewrites the reference renderer's golden PNGs from the current code. Run it only when a change to
# the drawing is intended, and look at the new images before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
cmake --preset native >/dev/null
cmake --build --preset native -j4 --target qz_render_reference_tests qz_widgets_tests qz_listviews_tests qz_filebrowser_tests qz_menus_tests qz_docking_tests qz_windowsets_tests qz_editor_tests qz_audio_tests valdora_editor_tests guilauncher
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/graphics/render/reference/qz_render_reference_tests \
  --gtest_filter='ReferenceGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='BoxLayoutGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='ControlsGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='TextureViewerGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='GridLineStyleGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='TextAreaGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/docking/qz_docking_tests --gtest_filter='DockPicture.MatchesTheGolden'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/listviews/qz_listviews_tests --gtest_filter='ListGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/listviews/qz_listviews_tests --gtest_filter='ListViewGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/listviews/qz_listviews_tests --gtest_filter='ListViewVirtualGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/listviews/qz_listviews_tests --gtest_filter='TreeViewGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/filebrowser/qz_filebrowser_tests --gtest_filter='FileBrowserGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='ColorGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='GradientGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/menus/qz_menus_tests --gtest_filter='MenuGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/windowsets/qz_windowsets_tests --gtest_filter='WindowLayoutsPicture.*Golden*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/windowsets/qz_windowsets_tests --gtest_filter='WindowSetSwitchPicture.*Golden*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/qz_widgets_tests --gtest_filter='EditFieldGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/widgets/editor/qz_editor_tests --gtest_filter='TextEditorGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/qz/audio/widgets/qz_audio_tests --gtest_filter='PlotGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 build/native/audioplugins/valdora/editor/valdora_editor_tests --gtest_filter='EditorGolden.*'
QZ_WRITE_REFERENCE_GOLDENS=1 /usr/bin/python3 tools/guilauncher/tests/test_goldens.py \
  build/native/tools/guilauncher/guilauncher tools/guilauncher/tests/goldens
git status --short qz/graphics/render/reference/tests/goldens qz/widgets/tests/goldens qz/widgets/listviews/tests/goldens qz/widgets/filebrowser/tests/goldens qz/widgets/menus/tests/goldens \
  qz/widgets/windowsets/tests/goldens \
  qz/widgets/editor/tests/goldens qz/audio/widgets/tests/goldens \
  audioplugins/valdora/editor/tests/goldens tools/guilauncher/tests/goldens
