/* An empty module, loaded many times under different names to fill the
   process's module list. */
#include <windows.h>
BOOL WINAPI PadEntry(HINSTANCE module, DWORD reason, LPVOID reserved) {
  (void)module; (void)reason; (void)reserved;
  return TRUE;
}
