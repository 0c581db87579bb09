#include <asio/post.hpp>

#include "content/content_service.h"
#include "content/uf2_drive.h"

namespace lv::content {
namespace {

struct Uf2Job {
  std::string drive;
  std::vector<std::uint8_t> data;
  std::string sha256;
};

Answer find_drive(const ContentService& service) {
  auto drive = find_uf2_drive(service.drives());
  return Answer::success(drive ? json(*drive) : json(nullptr));
}

// The write takes seconds on a real drive: it runs on the blocking pool while the main loop keeps
// drawing and answering, and its answer is posted back to the main loop when the image is synced.
void write_to_drive(ContentService& service, CommandCall& call, Responder respond) {
  auto job =
      std::make_shared<Uf2Job>(Uf2Job{call.args.at("drive").get<std::string>(), take_byte_arg(call.args.at("data")),
                                      call.args.at("sha256").get<std::string>()});
  asio::post(service.uf2_writes(), [&service, job, respond = std::move(respond)] {
    const auto written = write_uf2_to_drive(service.drives(), job->drive, job->data, job->sha256);
    Answer answer = written.ok() ? Answer::success(nullptr) : Answer::error(written.error());
    service.shell().main_loop.post([respond, answer = std::move(answer)] { respond(answer); });
  });
}

}  // namespace

void install_uf2_commands(CommandTable& table, ContentService& service) {
  table.set_sync("find_uf2_drive", [&service](CommandCall&) { return find_drive(service); });
  table.set_deferred("write_uf2_to_drive", [&service](CommandCall& call, Responder respond) {
    write_to_drive(service, call, std::move(respond));
  });
}

}  // namespace lv::content
