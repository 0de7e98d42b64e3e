# Sources of src/addons: Qt-free core files and Qt files, listed by hand.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/instant_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortkeys_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortkeys_model.cpp
)
list(APPEND ZORV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/menu_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortkeys_window.cpp
)
