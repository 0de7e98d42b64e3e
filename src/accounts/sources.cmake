# Sources of src/accounts: the Qt-free logic (zorv_accounts) and its views and
# dialogs (zorv_accounts_qt).
set(ZORV_ACCOUNTS_SOURCES
  account_list.cpp
  account_names.cpp
  account_shortcut.cpp
  account_types.cpp
  create_account.cpp
  powershell_check.cpp
  remove_accounts.cpp
  rename_account.cpp
  sign_in_hiding.cpp
)
set(ZORV_ACCOUNTS_QT_SOURCES
  account_list_view.cpp
  account_row_view.cpp
  create_account_dialog.cpp
  remove_accounts_dialog.cpp
  rename_account_dialog.cpp
)
