// Resource 107, the license agreement, as the fuzzer writes it: the main window is made from
// it as at start-up, and its agreement box must show exactly the packed text, or nothing
// when the resource is damaged.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "common/common.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/package_model.h"
#include "resources/resource.h"
#include "setup/main_window.h"
#include "setup/options.h"

namespace {

// The text the layout gives, up to its first zero byte (where a window text ends).
std::string ExpectedText(const std::string& resource) {
  if (resource.size() < 4) return "";
  int32_t length = (int32_t)fuzz::ReadWord(resource, 0);
  std::string text;
  if (length <= 0) {
    uint64_t raw = (uint64_t)(-(int64_t)length);
    if (raw > resource.size() - 4) return "";
    text = resource.substr(4, raw);
  } else {
    if (resource.size() < 8) return "";
    uint32_t stored = fuzz::ReadWord(resource, 4);
    if (stored > resource.size() - 8) return "";
    if (!fuzz::InflateExactly(resource.substr(8, stored), (size_t)length, &text)) return "";
  }
  return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartWorlds("agreement");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string resource(reinterpret_cast<const char*>(data), size);
  world::SetDataResource(107, resource);
  RunState run;
  InitRunState(&run, GetModuleHandleA(NULL));
  ResolveDefaultFolder(&run.options, run.installFolder);
  HWND window =
      CreateDialogParamA(run.instance, MAKEINTRESOURCE(IDD_MAIN), NULL, MainWindowProc, (LPARAM)&run);
  if (window == NULL) fuzz::Broken("the main window is made whatever the agreement holds", "no window");
  const std::string expected = ExpectedText(resource);
  std::string shown(expected.size() + 2, '\0');
  int length = GetDlgItemTextA(window, IDC_AGREEMENT, &shown[0], (int)shown.size());
  shown.resize(length > 0 ? (size_t)length : 0);
  if (shown != expected)
    fuzz::Broken("the agreement box shows exactly the packed text, or nothing when damaged",
                 "shown " + std::to_string(shown.size()) + " bytes, packed " + std::to_string(expected.size()));
  DestroyWindow(window);
  fuzz::ExpectNoStall();

  fuzz::FreshWorld();
  return 0;
}
