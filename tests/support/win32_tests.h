// What tests reach of Win32: on Windows the real API; on the host the program's surface and
// the calls only tests make (reading back texts, focus, file times; cleaning up).
#ifndef VELMORA_TESTS_SUPPORT_WIN32_TESTS_H
#define VELMORA_TESTS_SUPPORT_WIN32_TESTS_H

#ifdef _WIN32
#include "platform/win32.h"
#else
#include "platform/host/win32_test_api.h"
#endif

#endif
