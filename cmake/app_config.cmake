# Reads the configuration document (quorvane.conf.json at the top of the
# tree) into QV_CONF_* variables. The top CMakeLists.txt includes it before
# project(), so that the document's version is the project's version;
# src/util turns the variables into the constants of util/app_config.h.
# The program never reads the document at run time.
set(QV_CONF_FILE ${CMAKE_CURRENT_LIST_DIR}/../quorvane.conf.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_CONF_FILE})
file(READ ${QV_CONF_FILE} qv_conf)

macro(qv_conf var)
  string(JSON ${var} GET "${qv_conf}" ${ARGN})
endmacro()

qv_conf(QV_CONF_PRODUCT_NAME productName)
qv_conf(QV_CONF_VERSION version)
qv_conf(QV_CONF_IDENTIFIER identifier)
string(JSON qv_windows LENGTH "${qv_conf}" app windows)
if(NOT qv_windows EQUAL 1)
  message(FATAL_ERROR "quorvane.conf.json: app.windows holds exactly one window")
endif()
foreach(key label url title width height minWidth minHeight dragDropEnabled additionalBrowserArgs)
  string(TOUPPER ${key} upper)
  qv_conf(QV_CONF_WINDOW_${upper} app windows 0 ${key})
endforeach()
qv_conf(QV_CONF_CSP app security csp)
qv_conf(QV_CONF_PACKAGE_NAME package name)
qv_conf(QV_CONF_AUTHORS package authors)
qv_conf(QV_CONF_DESCRIPTION package description)
qv_conf(QV_CONF_UPDATER_ENDPOINT updater endpoint)
qv_conf(QV_CONF_UPDATER_PUBKEY updater pubkey)
# JSON true/false arrive as ON/OFF.
if(QV_CONF_WINDOW_DRAGDROPENABLED)
  set(QV_CONF_WINDOW_DRAGDROPENABLED true)
else()
  set(QV_CONF_WINDOW_DRAGDROPENABLED false)
endif()
