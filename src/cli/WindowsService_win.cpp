// tavelo-push service install|uninstall: `run` as a Windows service, started
// automatically with Windows, on the program home in use when it was
// installed. The service manager starts "tavelo-push --home HOME service run",
// which hands the process to the manager; a stop request from it ends the
// loop between two events, like Ctrl+C does in a console.
#include <windows.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "cli/Commands.h"
#include "cli/StopRequest.h"
#include "util/Paths.h"
#include "util/Utf8Path.h"
#include "util/WideText.h"

namespace tavelo::cli {

namespace {

constexpr const wchar_t* kServiceName = L"tavelo-push";
constexpr const wchar_t* kDisplayName = L"tavelo-push";
constexpr const wchar_t* kDescription = L"Pushes the pharmacy ERP's data to the platform (tavelo-push run)";

struct ServiceHandle {
  SC_HANDLE h = nullptr;
  explicit ServiceHandle(SC_HANDLE handle) : h(handle) {}
  ~ServiceHandle() {
    if (h) CloseServiceHandle(h);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
};

int Fail(const std::string& what) {
  std::cerr << "tavelo-push service: " << what << ": " << WindowsErrorText(GetLastError()) << "\n";
  return 1;
}

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

int Install() {
  const std::wstring exe = ExecutablePath();
  const std::filesystem::path home = ProgramHome();
  // Quoted for the service manager; a folder never ends in a backslash here.
  const std::wstring command = L"\"" + exe + L"\" --home \"" + home.wstring() + L"\" service run";
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager.h) return Fail("cannot open the service manager (run as administrator)");
  ServiceHandle service(CreateServiceW(manager.h, kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service.h) return Fail("cannot register the service");
  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
  ChangeServiceConfig2W(service.h, SERVICE_CONFIG_DESCRIPTION, &description);
  // Started again a minute after it ends with an error, as the systemd unit does.
  SC_ACTION restart[3] = {{SC_ACTION_RESTART, 60000}, {SC_ACTION_RESTART, 60000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 3600;
  failure.cActions = 3;
  failure.lpsaActions = restart;
  ChangeServiceConfig2W(service.h, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
  SERVICE_FAILURE_ACTIONS_FLAG onErrorExit{TRUE};
  ChangeServiceConfig2W(service.h, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onErrorExit);
  std::cout << "service tavelo-push registered (automatic start) on the program home " << Utf8FromPath(home)
            << "\nstart it now with: sc start tavelo-push\n";
  return 0;
}

int Uninstall() {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.h) return Fail("cannot open the service manager (run as administrator)");
  ServiceHandle service(OpenServiceW(manager.h, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service.h) return Fail("cannot open the service tavelo-push");
  SERVICE_STATUS status{};
  if (ControlService(service.h, SERVICE_CONTROL_STOP, &status)) {
    // It stops between two events; an upload in progress ends first.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(6);
    while (QueryServiceStatus(service.h, &status) && status.dwCurrentState != SERVICE_STOPPED &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (!DeleteService(service.h)) return Fail("cannot remove the service");
  std::cout << "service tavelo-push removed\n";
  return 0;
}

// The service's side of the manager's protocol.
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
SERVICE_STATUS gStatus{};

void Report(DWORD state, DWORD exitCode = 0, DWORD waitHintMs = 0) {
  gStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  gStatus.dwCurrentState = state;
  gStatus.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  gStatus.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  gStatus.dwServiceSpecificExitCode = exitCode;
  gStatus.dwWaitHint = waitHintMs;
  gStatus.dwCheckPoint = (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : gStatus.dwCheckPoint + 1;
  SetServiceStatus(gStatusHandle, &gStatus);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      RequestStop();
      Report(SERVICE_STOP_PENDING, 0, 10000);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  gStatusHandle = RegisterServiceCtrlHandlerExW(kServiceName, OnControl, nullptr);
  if (!gStatusHandle) return;
  Report(SERVICE_RUNNING);
  // While the loop finishes what it is doing, the manager hears that the
  // stop is under way.
  std::atomic<bool> finished{false};
  std::thread progress([&finished] {
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      if (!finished && StopRequested()) Report(SERVICE_STOP_PENDING, 0, 10000);
    }
  });
  int code = 1;
  try {
    code = RunServiceCommand({});
  } catch (...) {
  }
  finished = true;
  progress.join();
  Report(SERVICE_STOPPED, static_cast<DWORD>(code));
}

int RunAsService() {
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return 0;
  if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
    std::cerr << "tavelo-push service run: only the service manager starts this; in a console use tavelo-push run\n";
    return 2;
  }
  return Fail("cannot start as a service");
}

}  // namespace

int RunWindowsServiceCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "install") return Install();
  if (args.size() == 1 && args[0] == "uninstall") return Uninstall();
  if (args.size() == 1 && args[0] == "run") return RunAsService();
  std::cerr << "usage: tavelo-push service install|uninstall\n";
  return 2;
}

}  // namespace tavelo::cli
