# End-to-end runs of znscene_dump on the scene texts in tests/data.
set(ZNSCENE_DATA ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)

add_test(NAME znscene_dump_scene_at_time
  COMMAND znscene_dump ${ZNSCENE_DATA}/scene_main.znscene -t 5)
set_tests_properties(znscene_dump_scene_at_time PROPERTIES LABELS "tessaconv;e2e"
  PASS_REGULAR_EXPRESSION "Material red\n  color = Color\\(1, 0.25, 0\\)\nNode box\n  transform = Transform\\(Matrix\\(Vector\\(1, 0, 0\\), Vector\\(0, 1, 0\\), Vector\\(0, 0, 1\\)\\), Vector\\(5, 0, 0\\)\\)\n  material = Object\\(red\\)\n  size = 2\nGeomMesh mesh\n  vertices = ListVector\\[1\\]\\(Vector\\(1, 2, 3\\)\\)\n  faces = ListInt\\[3\\]\\(0, 1, 2\\)\n  names = ListString\\[2\\]\\(\"a\", \"b'c\"\\)\n  area = 1\n  tint = Color\\(0.5, 0.125, 0\\)\n  wobble = 1\n")

add_test(NAME znscene_dump_scene_held
  COMMAND znscene_dump ${ZNSCENE_DATA}/scene_main.znscene --time 5 --hold)
set_tests_properties(znscene_dump_scene_held PROPERTIES LABELS "tessaconv;e2e"
  PASS_REGULAR_EXPRESSION "Vector\\(0, 0, 0\\)\\)\n  material = Object\\(red\\)\n  size = 1\n")

add_test(NAME znscene_dump_syntax_error
  COMMAND znscene_dump ${ZNSCENE_DATA}/scene_bad.znscene)
set_tests_properties(znscene_dump_syntax_error PROPERTIES LABELS "tessaconv;e2e"
  PASS_REGULAR_EXPRESSION "znscene_dump: [^\n]*scene_bad.znscene:3: Expected \",\" in Vector definition")

add_test(NAME znscene_dump_missing_file
  COMMAND znscene_dump ${ZNSCENE_DATA}/no_such.znscene)
set_tests_properties(znscene_dump_missing_file PROPERTIES LABELS "tessaconv;e2e"
  PASS_REGULAR_EXPRESSION "znscene_dump: [^\n]*no_such.znscene: No file \"[^\n]*no_such.znscene\" exists")
