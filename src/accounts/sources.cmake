# Sources of src/accounts: Qt-free core files and Qt files, listed by hand.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_shortcut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/create_account.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remove_accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rename_account.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_hiding.cpp
)
list(APPEND ZORV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_row_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remove_accounts_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rename_account_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/create_account_dialog.cpp
)
