// A client DLL that loads but lacks the runtime's internal entry point, as a runtime of another
// make or a damaged installation would.
extern "C" __declspec(dllexport) int NotTheEntryPoint() {
  return 0;
}
