/*
 * Takes one process from the single-instance guard to its exit code. Only a launch that gets past
 * the guard builds the configuration; the shell, the services, the command table and the main
 * window follow in that order, later objects borrowing from earlier ones. The services and
 * handlers hold references to locals of `run_application`, so its frame has to outlive the main
 * loop. Each start-up hook is applied before the object it affects is built.
 */
#include "app/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/tray.h"
#include "content/content_service.h"
#include "content/http_get.h"
#include "core/dispatcher.h"
#include "core/user_folders.h"
#include "device/device_service.h"
#include "floating/floating_service.h"
#include "floating/shell_window_system.h"
#include "monitor/monitor_service.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/resource_folder.h"

namespace lv {
namespace {

constexpr std::size_t kConfigStack = std::size_t{8} * 1024 * 1024;
// Shared by the failures after the guard: configuration, shell, content settings, tray and main
// window. An unanswered hand-over exits with 1 instead, so the two can be told apart.
constexpr int kFailure = 101;

// Carries the work to the thread and the outcome back. `result` stays empty when `build` throws,
// and `error` then holds the exception's text. It needs no lock because the starting thread reads
// it only after the join.
struct ConfigJob {
  std::function<AppConfig()> build;
  std::optional<AppConfig> result;
  std::string error;
};

// Has the signature pthread_create asks for, so the job arrives through an untyped pointer. The
// exception is turned into text here because one that leaves a thread's function ends the process
// instead of reaching the thread that joins.
void* build_config_thread(void* p) {
  auto* job = static_cast<ConfigJob*>(p);
  try {
    job->result = job->build();
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack; exits 101 on failure.
AppConfig build_config_on_big_stack(std::function<AppConfig()> build) {
  // The job lives on this stack while the new thread writes to it, so the function must not return
  // before the join.
  ConfigJob job{std::move(build), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_config_thread, &job) != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::exit(kFailure);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::cerr << "the generated application context failed during creation: " << job.error << "\n";
    std::exit(kFailure);
  }
  return std::move(*job.result);
}

// Where bootloader drives are mounted; the demo and the tests name a folder of their own.
std::vector<std::filesystem::path> uf2_mount_roots() {
  const char* override_roots = std::getenv("LUMIVORNE_UF2_MOUNT_ROOTS");
  if (!override_roots || !*override_roots) return content::user_mount_roots();
  std::vector<std::filesystem::path> roots;
  std::string_view rest(override_roots);
  // For "/a::/b" the first pass takes "/a" and leaves ":/b", the second skips the empty piece, and
  // the third finds no colon, takes "/b" and ends the loop. A value of ":" alone gives an empty
  // list, not the default roots.
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (auto root = rest.substr(0, colon); !root.empty()) roots.emplace_back(std::string(root));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return roots;
}

HandOver this_launch(int argc, char** argv) {
  HandOver h;
  for (int i = 0; i < argc; ++i) h.args.emplace_back(argv[i]);
  std::error_code ec;
  // With the error code, a working folder that cannot be read leaves `cwd` empty instead of
  // throwing.
  h.cwd = std::filesystem::current_path(ec).string();
  return h;
}

// The agents' tools installer downloads Node.js (tens of MiB) under the content client's rules.
monitor::MonitorOptions monitor_options(shell::GtkShell& shell, const AppConfig& config, const StartupHooks& hooks) {
  monitor::MonitorOptions options;
  options.cli.config_dir = shell.config_dir();
  content::StoreSource node_dist = content::production_store(config.node_dist_host);
  // Has to be set before the lambda below copies `node_dist`; the copy is what the fetch uses
  // after this function has returned.
  node_dist.total_timeout = std::chrono::minutes(10);
  options.cli.fetch = [node_dist](const std::string& path, std::size_t limit) {
    return content::get_host_path(path, limit, node_dist);
  };
  // Runs last, so the hook sees the values set above and can replace them.
  if (hooks.monitor_options) hooks.monitor_options(options);
  return options;
}

// The installer lands in the user's download folder, which is then opened.
content::InstallerDownloadHooks installer_hooks(shell::GtkShell& shell) {
  content::InstallerDownloadHooks hooks;
  // The hook keeps a reference to the shell, which must therefore outlive any download that
  // reports through it.
  hooks.progress = [&shell](const content::ClientDownloadProgress& p) {
    shell.emit("client_download_progress", json::parse(content::to_json(p).dump()));
  };
  hooks.downloads_dir = [] { return downloads_folder(); };
  hooks.open_folder = content::open_folder;
  return hooks;
}

// The application's icon at the sizes beside the 32 x 32 one of the configuration: in the build tree with
// the resources, installed in the hicolor theme next to the resource folder. X carries a window's icons in
// one property of limited size, which a 256 x 256 one would not fit.
std::vector<std::filesystem::path> window_icon_files(const std::string& identifier) {
  std::vector<std::filesystem::path> files;
  auto resources = shell::resource_folder();
  if (!resources.ok()) return files;
  // Size 48 looks in a folder named "48x48", first in the build tree's layout, then in the
  // installed one. The first file found wins, so a size adds one path at most, and a size with no
  // file is left out without an error.
  for (const int size : {16, 24, 48, 64, 128}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    for (const auto& candidate :
         {resources.value() / "resources" / "desktop" / "icons" / folder / (identifier + ".png"),
          resources.value().parent_path() / "icons" / "hicolor" / folder / "apps" / (identifier + ".png")}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) {
        files.push_back(candidate);
        break;
      }
    }
  }
  return files;
}

}  // namespace

// Returns 0 when another instance took the launch, 1 when it did not answer, and `kFailure` when a
// later step fails. Once the main loop has run, the function does not return: it ends the process
// with the shell's code.
int run_application(int argc, char** argv, const StartupHooks& hooks) {
  const std::string identifier = "com.lumivorne.studio";
  SingleInstance guard;
  std::string message;
  const std::string guard_name =
      hooks.single_instance_name.empty() ? single_instance_name(identifier) : hooks.single_instance_name;
  const auto outcome = guard.acquire(guard_name, this_launch(argc, argv), message);
  // Only `Primary` and `Unguarded` go on to start the application; `Unguarded` prints its reason
  // first.
  switch (outcome) {
    case SingleInstance::Outcome::HandedOver:
      return 0;
    case SingleInstance::Outcome::Unanswered:
      std::cerr << message << "\n";
      return 1;
    case SingleInstance::Outcome::Unguarded:
      std::cerr << message << "\n";
      break;
    case SingleInstance::Outcome::Primary:
      break;
  }

  // Built after the guard has decided, so a launch that is handed over never pays for it.
  const AppConfig config = build_config_on_big_stack(hooks.build_config ? hooks.build_config : build_app_config);

  shell::GtkShellOptions options{config.identity.product_name,
                                 config.identity.version,
                                 config.identity.identifier,
                                 "lumivorne",
                                 csp_header(config),
                                 config.acl,
                                 config.assets,
                                 hooks.automation,
                                 hooks.developer_extras,
                                 config.window_icon_rgba,
                                 window_icon_files(config.identity.identifier),
                                 hooks.page_step};
  auto made = shell::GtkShell::create(argc, argv, std::move(options));
  if (!made.ok()) {
    std::cerr << "error while running the application: " << made.error() << "\n";
    return kFailure;
  }
  shell::GtkShell& shell = *made.value();
  Runtime runtime;

  monitor::MonitorService monitor(runtime, shell, monitor_options(shell, config, hooks));
  // The device service asks the monitor through a reference, so the monitor has to be declared
  // first.
  device::DeviceService device(shell, runtime, std::vector<std::string>(argv, argv + argc),
                               [&monitor] { return monitor.running(); });
  content::ContentSettings content_settings{content::production_store(config.store_host), config.manifest_public_key,
                                            installer_hooks(shell)};
  // The hook works on the settings before they are moved into the content service; its failure
  // ends the start before any window is made.
  if (hooks.content_settings) {
    if (auto changed = hooks.content_settings(content_settings); !changed.ok()) {
      std::cerr << "error while running the application: " << changed.error() << "\n";
      return kFailure;
    }
  }
  content::ContentService content(runtime, {shell, shell}, std::move(content_settings),
                                  std::make_shared<content::MountRootDrives>(uf2_mount_roots()));
  floating::ShellWindowSystem floating_windows(shell, shell, shell);
  floating::FloatingService floating(floating_windows, [&shell] { return std::optional(shell.config_dir()); });

  CommandTable table;
  install_commands(table, {shell, device, content, monitor, floating});
  Dispatcher dispatcher(table, runtime);
  // Commands are installed and both handlers set before the main window is created, so its page
  // finds them in place from its first call.
  shell.set_command_handler(
      [&dispatcher](std::string_view name, std::string window, RequestBody body, shell::Responder respond) {
        return dispatcher.dispatch(name, std::move(window), std::move(body), std::move(respond));
      });
  shell.set_window_event_hook([&shell, &floating](shell::Window& w, shell::WindowEventKind kind, bool& prevent) {
    on_window_event(shell, floating, w, kind, prevent);
  });

  // The tray is built inside the shell's own loop, where there is no return value to report
  // through; a failure therefore ends the application with `exit_with_error`.
  shell.post([&shell, &config, &device] {
    if (auto tray = build_tray(shell, config, device); !tray.ok())
      shell.exit_with_error(kFailure, "Failed to setup app: " + tray.error());
  });
  if (auto main_window = shell.create_window(config.main_window); !main_window.ok()) {
    std::cerr << "error while running the application: " << main_window.error() << "\n";
    return kFailure;
  }
  // The arguments and folder of the later launch are ignored: a hand-over only brings the main
  // window up.
  guard.serve(runtime, [&shell](const HandOver&) { show_main_window(shell); });

  const int code = shell.run();
  // Ends at once, like the platform's own exit: tasks still running (a release, a worker waiting
  // for the main loop) are not waited for.
  guard.release();
  // `_Exit` runs no destructors and flushes no stdio buffers, which is why the guard is released
  // by hand above and the streams are flushed here.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace lv
