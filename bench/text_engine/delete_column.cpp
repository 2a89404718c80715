// Deletes one comma-separated column from CSV files into a folder, for timing the text engine.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/output_choice.h"
#include "core/scripted_dialogs.h"
#include "text_engine/text_ops.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s N OUTPUT_FOLDER FILE...\n", argv[0]);
    return 2;
  }
  const auto n = static_cast<std::int16_t>(std::atoi(argv[1]));
  core::FixedOutputChoice output(true, false, argv[2]);
  core::ScriptedDialogs dialogs;
  core::EngineContext ctx{output, dialogs};
  for (int i = 3; i < argc; ++i) text_engine::DeleteNthColumn(argv[i], n, ",", ctx);
  for (const auto& report : dialogs.Reports()) std::fprintf(stderr, "%s\n", report.c_str());
  return dialogs.Reports().empty() ? 0 : 1;
}
