// What tests/win32/installer_test.sh cannot do from outside Wine: wait for a whole process tree,
// read and write the registry exactly, read a shortcut, find the program's single instance, and
// drive the setup's dialogs. Every answer goes to standard output in UTF-8; failures go to
// standard error with a non-zero exit code.
//
//   run MS PROGRAM [ARG...]      start PROGRAM with the arguments in a job and wait (at most MS)
//   run-line MS COMMAND_LINE     until every process of the job has ended; one line per process
//                                "exit <code> <image path>"; exit code: the first non-zero exit
//                                code among them, 0 when all ended with 0, 124 on timeout (the
//                                processes are then ended)
//   reg-dump ROOT KEY            "name<TAB>type<TAB>value" per value, sorted by name; exit 3
//                                when the key is missing
//   reg-set ROOT KEY NAME sz|dword|hex VALUE
//   reg-delete ROOT KEY [NAME]   a value, or the key with everything below it
//   folder NAME                  a known folder: RoamingAppData, LocalAppData, Programs
//   lnk PATH                     "target", "args", "workdir", "icon" lines of a shortcut
//   instance                     the process id owning the program's single-instance window;
//                                exit 1 when there is none
//   end-instance                 terminate that process, if there is one (what a test left)
//   dialog-wait MS TEXT          wait for a setup dialog (a top-level dialog whose title starts
//                                with "Tovika") that shows TEXT; print every text it shows
//   dialog-click MS ID           press the button ID of the dialog that takes input (a message
//                                box over the wizard, else the wizard) once it is enabled
//   dialog-uncheck MS ID         clear the check box ID of that dialog (pressing it if checked)
//   batch                        the commands of standard input, one per line, fields separated
//                                by tabs; stops at the first that fails
// ROOT is HKCU or HKLM, with ":32" for the 32-bit view.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void write(HANDLE h, const std::string& text) {
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
void out(const std::wstring& line) { write(GetStdHandle(STD_OUTPUT_HANDLE), utf8(line) + "\n"); }
int fail(const std::wstring& line, int code = 2) {
  write(GetStdHandle(STD_ERROR_HANDLE), "installer_tool: " + utf8(line) + "\n");
  return code;
}

std::wstring system_message(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring s = text ? text : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r')) s.pop_back();
  return s;
}

DWORD parse_ms(const wchar_t* s) { return static_cast<DWORD>(wcstoul(s, nullptr, 10)); }

// Quotes one argument, where needed, so that CommandLineToArgvW and the C runtime give it back
// unchanged.
std::wstring quote(const std::wstring& arg) {
  // Only where needed: programs such as the setup read switches ("/S") only when unquoted.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    q += c;
    backslashes = 0;
  }
  q.append(backslashes * 2, L'\\');
  return q + L"\"";
}

// ---- run: a program and everything it starts, through a job and its completion port.

std::wstring image_path(HANDLE process) {
  wchar_t path[32768];
  DWORD n = 32768;
  if (!QueryFullProcessImageNameW(process, 0, path, &n)) return L"?";
  return std::wstring(path, n);
}

int run_tree(DWORD timeout_ms, const wchar_t* application, std::wstring line) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (!job || !port) return fail(L"job: " + system_message(GetLastError()));
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT assoc{};
  assoc.CompletionKey = job;
  assoc.CompletionPort = port;
  if (!SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &assoc, sizeof assoc))
    return fail(L"job port: " + system_message(GetLastError()));
  // Whatever is left when this tool ends (a timeout) ends with it.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(application, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi))
    return fail(L"cannot start " + line + L": " + system_message(GetLastError()));
  if (!AssignProcessToJobObject(job, pi.hProcess)) {
    TerminateProcess(pi.hProcess, 1);
    return fail(L"cannot put the process in a job: " + system_message(GetLastError()));
  }
  std::map<DWORD, HANDLE> processes{{pi.dwProcessId, pi.hProcess}};
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);

  int result = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED data = nullptr;
    if (left <= 0 || !GetQueuedCompletionStatus(port, &message, &key, &data, static_cast<DWORD>(left))) {
      TerminateJobObject(job, 124);
      return fail(L"timeout: processes of " + line + L" still ran after " + std::to_wstring(timeout_ms) + L" ms", 124);
    }
    const DWORD pid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
    if (message == JOB_OBJECT_MSG_NEW_PROCESS && !processes.count(pid)) {
      // Opened while it runs: its exit code can be read after it has ended.
      if (HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) processes[pid] = h;
    } else if (message == JOB_OBJECT_MSG_EXIT_PROCESS || message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) {
      auto it = processes.find(pid);
      DWORD code = 0;
      std::wstring image = L"?";
      if (it != processes.end()) {
        WaitForSingleObject(it->second, 5000);
        GetExitCodeProcess(it->second, &code);
        image = image_path(it->second);
      }
      out(L"exit " + std::to_wstring(code) + L" " + image);
      if (code != 0 && result == 0) result = static_cast<int>(code);
    } else if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
      break;
    }
  }
  for (auto& [pid, h] : processes) CloseHandle(h);
  CloseHandle(job);
  CloseHandle(port);
  return result;
}

// ---- registry

struct Root {
  HKEY key;
  REGSAM view;
};

bool parse_root(const std::wstring& s, Root& root) {
  const auto colon = s.find(L':');
  const std::wstring name = s.substr(0, colon);
  const std::wstring view = colon == std::wstring::npos ? L"" : s.substr(colon + 1);
  if (name == L"HKCU") {
    root.key = HKEY_CURRENT_USER;
  } else if (name == L"HKLM") {
    root.key = HKEY_LOCAL_MACHINE;
  } else {
    return false;
  }
  if (view.empty() || view == L"64") {
    root.view = KEY_WOW64_64KEY;
  } else if (view == L"32") {
    root.view = KEY_WOW64_32KEY;
  } else {
    return false;
  }
  return true;
}

int reg_dump(const Root& root, const std::wstring& path) {
  HKEY key = nullptr;
  const LSTATUS rc = RegOpenKeyExW(root.key, path.c_str(), 0, KEY_READ | root.view, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return fail(L"no key " + path, 3);
  if (rc != ERROR_SUCCESS) return fail(L"cannot open " + path + L": " + system_message(rc));
  std::vector<std::pair<std::wstring, std::wstring>> lines;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD name_len = 16384;
    DWORD type = 0;
    BYTE data[65536];
    DWORD size = sizeof data;
    const LSTATUS e = RegEnumValueW(key, i, name, &name_len, nullptr, &type, data, &size);
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS) {
      RegCloseKey(key);
      return fail(L"cannot read " + path + L": " + system_message(e));
    }
    std::wstring value;
    std::wstring type_name;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      type_name = type == REG_SZ ? L"REG_SZ" : L"REG_EXPAND_SZ";
      value.assign(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
      while (!value.empty() && value.back() == L'\0') value.pop_back();
    } else if (type == REG_DWORD && size == 4) {
      type_name = L"REG_DWORD";
      DWORD v = 0;
      memcpy(&v, data, 4);
      value = std::to_wstring(v);
    } else {
      type_name = type == REG_BINARY ? L"REG_BINARY" : L"type" + std::to_wstring(type);
      static const wchar_t hex[] = L"0123456789abcdef";
      for (DWORD b = 0; b < size; ++b) {
        value += hex[data[b] >> 4];
        value += hex[data[b] & 15];
      }
    }
    lines.emplace_back(std::wstring(name, name_len), type_name + L"\t" + value);
  }
  RegCloseKey(key);
  std::sort(lines.begin(), lines.end());
  for (const auto& [name, rest] : lines) out(name + L"\t" + rest);
  return 0;
}

int reg_set(const Root& root, const std::wstring& path, const std::wstring& name, const std::wstring& type,
            const std::wstring& value) {
  HKEY key = nullptr;
  LSTATUS rc =
      RegCreateKeyExW(root.key, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | root.view, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return fail(L"cannot create " + path + L": " + system_message(rc));
  if (type == L"sz") {
    rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  } else if (type == L"dword") {
    const DWORD v = static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 10));
    rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  } else if (type == L"hex") {
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2)
      bytes.push_back(static_cast<BYTE>(wcstoul(value.substr(i, 2).c_str(), nullptr, 16)));
    rc = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
  } else {
    RegCloseKey(key);
    return fail(L"unknown value type " + type);
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return fail(L"cannot set " + name + L": " + system_message(rc));
  return 0;
}

int reg_delete(const Root& root, const std::wstring& path, const wchar_t* name) {
  if (name) {
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(root.key, path.c_str(), 0, KEY_SET_VALUE | root.view, &key);
    if (rc == ERROR_FILE_NOT_FOUND) return 0;
    if (rc != ERROR_SUCCESS) return fail(L"cannot open " + path + L": " + system_message(rc));
    rc = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : fail(L"cannot delete " + std::wstring(name));
  }
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(root.key, path.c_str(), 0, KEY_ALL_ACCESS | root.view, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return 0;
  if (rc != ERROR_SUCCESS) return fail(L"cannot open " + path + L": " + system_message(rc));
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  rc = RegDeleteKeyExW(root.key, path.c_str(), root.view, 0);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : fail(L"cannot delete " + path);
}

// ---- folders and shortcuts

int folder(const std::wstring& name) {
  const std::map<std::wstring, KNOWNFOLDERID> ids = {
      {L"RoamingAppData", FOLDERID_RoamingAppData},
      {L"LocalAppData", FOLDERID_LocalAppData},
      {L"Programs", FOLDERID_Programs},
  };
  const auto it = ids.find(name);
  if (it == ids.end()) return fail(L"unknown folder " + name);
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(it->second, KF_FLAG_DEFAULT, nullptr, &path)))
    return fail(L"no known folder " + name);
  out(path);
  CoTaskMemFree(path);
  return 0;
}

int shortcut(const std::wstring& path) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return fail(L"no shell link object");
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (!file || FAILED(file->Load(path.c_str(), STGM_READ))) return fail(L"cannot load " + path);
  wchar_t buffer[32768];
  int icon = 0;
  buffer[0] = 0;
  link->GetPath(buffer, 32768, nullptr, SLGP_RAWPATH);
  out(L"target\t" + std::wstring(buffer));
  buffer[0] = 0;
  link->GetArguments(buffer, 32768);
  out(L"args\t" + std::wstring(buffer));
  buffer[0] = 0;
  link->GetWorkingDirectory(buffer, 32768);
  out(L"workdir\t" + std::wstring(buffer));
  buffer[0] = 0;
  link->GetIconLocation(buffer, 32768, &icon);
  out(L"icon\t" + std::wstring(buffer) + L"," + std::to_wstring(icon));
  file->Release();
  link->Release();
  return 0;
}

// ---- the program's single instance

int instance() {
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"com.orvane.app-sic", L"com.orvane.app-siw");
  if (!window) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  out(std::to_wstring(pid));
  return 0;
}

int end_instance() {
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"com.orvane.app-sic", L"com.orvane.app-siw");
  if (!window) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  if (!h) return fail(L"cannot open process " + std::to_wstring(pid) + L": " + system_message(GetLastError()));
  TerminateProcess(h, 1);
  const bool ended = WaitForSingleObject(h, 10000) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended ? 0 : fail(L"process " + std::to_wstring(pid) + L" did not end");
}

// ---- the setup's dialogs

std::wstring window_text(HWND w) {
  wchar_t buffer[8192];
  const int n = GetWindowTextW(w, buffer, 8192);
  return std::wstring(buffer, n > 0 ? n : 0);
}

std::wstring class_name(HWND w) {
  wchar_t buffer[256];
  const int n = GetClassNameW(w, buffer, 256);
  return std::wstring(buffer, n > 0 ? n : 0);
}

// Visible top-level dialogs whose title starts with "Tovika"; the one taking input first.
std::vector<HWND> setup_dialogs() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        if (IsWindowVisible(w) && class_name(w) == L"#32770" && window_text(w).rfind(L"Tovika", 0) == 0)
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  std::stable_partition(found.begin(), found.end(), [](HWND w) { return IsWindowEnabled(w) != FALSE; });
  return found;
}

// The texts a dialog shows: its title and every visible descendant's text (edit fields included,
// read with WM_GETTEXT, which reaches across processes).
std::vector<std::wstring> shown_texts(HWND dialog) {
  std::vector<std::wstring> texts{window_text(dialog)};
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) -> BOOL {
        if (!IsWindowVisible(w)) return TRUE;
        wchar_t buffer[8192];
        const LRESULT n = SendMessageW(w, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buffer));
        if (n > 0) reinterpret_cast<std::vector<std::wstring>*>(p)->emplace_back(buffer, static_cast<std::size_t>(n));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

int dialog_wait(DWORD timeout_ms, const std::wstring& text) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::wstring> last;
  for (;;) {
    for (HWND d : setup_dialogs()) {
      const auto texts = shown_texts(d);
      for (const auto& t : texts) {
        if (t.find(text) != std::wstring::npos) {
          for (const auto& line : texts) out(line);
          return 0;
        }
      }
      last = texts;
    }
    if (Clock::now() >= deadline) break;
    Sleep(50);
  }
  for (const auto& line : last) out(line);
  return fail(L"no setup dialog showed \"" + text + L"\" within " + std::to_wstring(timeout_ms) + L" ms", 1);
}

// The control ID of the dialog taking input, or of one of its descendants (the wizard's page is a
// dialog inside the wizard), once it is visible and enabled.
HWND find_control(DWORD timeout_ms, int id) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto dialogs = setup_dialogs();
    if (!dialogs.empty() && IsWindowEnabled(dialogs.front())) {
      struct Search {
        int id;
        HWND hit;
      } search{id, nullptr};
      EnumChildWindows(
          dialogs.front(),
          [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (GetDlgCtrlID(w) == s->id && IsWindowVisible(w) && IsWindowEnabled(w)) {
              s->hit = w;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.hit) return search.hit;
    }
    if (Clock::now() >= deadline) return nullptr;
    Sleep(50);
  }
}

int dialog_click(DWORD timeout_ms, int id) {
  HWND button = find_control(timeout_ms, id);
  if (!button) return fail(L"no enabled control " + std::to_wstring(id) + L" in a setup dialog", 1);
  out(window_text(button));
  // Posted: a button that opens a modal loop (the next page, a message box) must not block us.
  PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}

int dialog_uncheck(DWORD timeout_ms, int id) {
  HWND box = find_control(timeout_ms, id);
  if (!box) return fail(L"no enabled control " + std::to_wstring(id) + L" in a setup dialog", 1);
  out(window_text(box));
  if (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) SendMessageW(box, BM_CLICK, 0, 0);
  return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED ? 0 : fail(L"the box stayed checked");
}

}  // namespace

namespace {

int dispatch(const std::vector<std::wstring>& a);

// Commands from standard input, one per line, fields separated by tabs (UTF-8); stops at the
// first that fails, with its exit code.
int batch() {
  std::string input;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
    input.append(buffer, got);
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::wstring> args{L"batch"};
    std::size_t field = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', field);
      const std::string part = line.substr(field, tab == std::string::npos ? std::string::npos : tab - field);
      std::wstring wide(part.size(), L'\0');
      const int n = MultiByteToWideChar(CP_UTF8, 0, part.data(), static_cast<int>(part.size()), wide.data(),
                                        static_cast<int>(wide.size()));
      wide.resize(n > 0 ? n : 0);
      args.push_back(wide);
      if (tab == std::string::npos) break;
      field = tab + 1;
    }
    if (args[1] == L"batch") return fail(L"batch inside batch");
    const int rc = dispatch(args);
    if (rc != 0) return rc;
  }
  return 0;
}

// a[0] is the program, a[1] the command.
int dispatch(const std::vector<std::wstring>& a) {
  const std::size_t argc = a.size();
  if (argc < 2) return fail(L"usage: see the head of installer_tool.cpp");
  const std::wstring& cmd = a[1];
  Root root{};
  if (cmd == L"run" && argc >= 4) {
    std::wstring line = quote(a[3]);
    for (std::size_t i = 4; i < argc; ++i) line += L" " + quote(a[i]);
    return run_tree(parse_ms(a[2].c_str()), a[3].c_str(), line);
  }
  if (cmd == L"run-line" && argc == 4) return run_tree(parse_ms(a[2].c_str()), nullptr, a[3]);
  if (cmd == L"reg-dump" && argc == 4 && parse_root(a[2], root)) return reg_dump(root, a[3]);
  if (cmd == L"reg-set" && argc == 7 && parse_root(a[2], root)) return reg_set(root, a[3], a[4], a[5], a[6]);
  if (cmd == L"reg-delete" && (argc == 4 || argc == 5) && parse_root(a[2], root))
    return reg_delete(root, a[3], argc == 5 ? a[4].c_str() : nullptr);
  if (cmd == L"folder" && argc == 3) return folder(a[2]);
  if (cmd == L"lnk" && argc == 3) return shortcut(a[2]);
  if (cmd == L"instance" && argc == 2) return instance();
  if (cmd == L"end-instance" && argc == 2) return end_instance();
  if (cmd == L"dialog-wait" && argc == 4) return dialog_wait(parse_ms(a[2].c_str()), a[3]);
  if (cmd == L"dialog-click" && argc == 4) return dialog_click(parse_ms(a[2].c_str()), _wtoi(a[3].c_str()));
  if (cmd == L"dialog-uncheck" && argc == 4) return dialog_uncheck(parse_ms(a[2].c_str()), _wtoi(a[3].c_str()));
  if (cmd == L"batch" && argc == 2) return batch();
  return fail(L"bad arguments for " + cmd + L" (see the head of installer_tool.cpp)");
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return dispatch(std::vector<std::wstring>(argv, argv + argc)); }
