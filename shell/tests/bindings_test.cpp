// Tests of the generated page bindings and of dravik writing them
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "vantorel_lib/bindings.hpp"
#include "vantorel_lib/command_registry.hpp"
#include "vantorel_lib/wire.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_lib;
using namespace vantorel_lib::command_registry;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Checks the generated TypeScript module in three ways: render() on small hand-made declarations,
// write_module() on a record it has to reject, and the dravik program run as a process of its own.
// render_registry() gives the reference text for the whole registry, which the checked-in module
// and dravik's output must both equal byte for byte. A change to a command or record therefore
// shows up here until the module is generated again.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

// The field size is what makes the export fail: a JavaScript number holds integers exactly only up
// to 2^53, and a 64-bit one can exceed that.
struct Probe {
  std::string title;
  std::uint64_t size = 0;
  static constexpr std::string_view kName = "Probe";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() { return std::tuple{wire::field("title", &Probe::title), wire::field("size", &Probe::size)}; }
};

CommandDecl decl(std::string name, std::string doc, std::vector<ArgDecl> args, ResultDecl result) {
  CommandDecl out;
  out.name = std::move(name);
  out.doc = std::move(doc);
  out.args = std::move(args);
  out.result = std::move(result);
  return out;
}

TEST(BindingsRenderTest, MethodsFollowTheModuleFormat) {
  RecordCollection records;
  const auto string_type = TypeDesc::primitive(TypeDesc::Kind::String);
  // One command for each form. The leading false gives ping a bare promise, true wraps the other
  // in a Result. The doc text has stray blanks on both lines to show that they are trimmed, and
  // bytes_b64 shows the change to bytesB64.
  const std::vector<CommandDecl> commands = {
      decl("ping", "", {}, {false, string_type, {}}),
      decl("export_write_bytes", "  Writes bytes.  \n Second line ", {{"path", string_type}, {"bytes_b64", string_type}},
           {true, TypeDesc::primitive(TypeDesc::Kind::Unit), TypeDesc::reference("IpcError")}),
  };
  const auto text = bindings::render(commands, records);
  ASSERT_TRUE(text) << text.error();
  EXPECT_TRUE(text->starts_with("\n//"));
  EXPECT_NE(text->find("\nexport const commands = {\nasync ping() : Promise<string> {\n    return await __INVOKE(\"ping\");\n},\n"),
            std::string::npos)
      << *text;
  // In the generated body a JavaScript Error is thrown on, and any other rejected value becomes
  // the error of the Result. The empty sections after it are compared as well, so their blank
  // lines are part of the format.
  EXPECT_NE(text->find("/**\n * Writes bytes.\n * Second line\n */\n"
                       "async exportWriteBytes(path: string, bytesB64: string) : Promise<Result<null, IpcError>> {\n"
                       "    try {\n"
                       "    return { status: \"ok\", data: await __INVOKE(\"export_write_bytes\", { path, bytesB64 }) };\n"
                       "} catch (e) {\n"
                       "    if(e instanceof Error) throw e;\n"
                       "    else return { status: \"error\", error: e  as any };\n"
                       "}\n}\n}\n\n/** user-defined events **/\n\n\n\n/** user-defined constants **/\n\n\n\n"
                       "/** user-defined types **/\n\n"),
            std::string::npos)
      << *text;
  EXPECT_EQ(count(*text, "/**\n"), 1u);  // no block for an empty doc text
  EXPECT_TRUE(text->ends_with("}\n"));
}

TEST(BindingsRenderTest, SixtyFourBitIntegersFailAndLeaveTheModuleAlone) {
  vantorel_testing::TempHome home;
  RecordCollection records;
  const std::vector<CommandDecl> commands = {
      decl("probe", "", {}, {true, wire::Traits<Probe>::desc(records), TypeDesc::reference("IpcError")})};
  const fs::path module = home.root() / "packages" / "core-bindings" / "src" / "index.ts";
  // Stands for an earlier export. Rendering has to succeed before the file is touched, or a failed
  // run would destroy it.
  write_file(module, "previous module\n");
  const auto written = bindings::write_module(module, commands, records);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("export bindings")) << written.error();
  // The error names record and field, which is what a maintainer needs to find the type to change.
  EXPECT_NE(written.error().find("Probe.size"), std::string::npos) << written.error();
  EXPECT_EQ(read_file(module), "previous module\n");
}

// Uses a fresh record collection on each call, so two calls share nothing and equal texts show a
// stable order. A failed render is reported here and gives an empty text.
std::string render_registry() {
  RecordCollection records;
  const auto commands = export_commands(records);
  auto text = bindings::render(commands, records);
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

TEST(BindingsRenderTest, TheRegistryModuleHasEveryMethodAndIsCheckedIn) {
  const std::string text = render_registry();
  // 61 methods, of which 58 return a Result; the remaining 3 give a bare promise. A new command
  // changes these counts.
  EXPECT_EQ(count(text, "\nasync "), 61u);
  EXPECT_EQ(count(text, "return { status: \"ok\", data: await"), 58u);
  EXPECT_NE(text.find("async ping() : Promise<string> {\n    return await __INVOKE(\"ping\");\n}"), std::string::npos);
  EXPECT_NE(text.find("from \"@vantorel/ipc\";"), std::string::npos);
  EXPECT_NE(text.find("export type NoteSort = \"UpdatedDesc\" | \"CreatedDesc\" | \"TitleAsc\" | \"WordCountDesc\"\n"),
            std::string::npos);
  EXPECT_LT(text.find("export type AppearanceSettingsDto"), text.find("export type VectorMapPoint"));
  EXPECT_EQ(text, render_registry());
  // A stale checked-in module fails here: run the `bindings` target and commit the result.
  EXPECT_EQ(read_file(fs::path(VANTOREL_SOURCE_DIR) / "packages" / "core-bindings" / "src" / "index.ts"), text);
}

TEST(DravikTest, WritesTheModuleBelowItsRootAndSaysWhere) {
  const fs::path root(VANTOREL_DRAVIK_PROBE_ROOT);
  const fs::path module = root / "packages" / "core-bindings" / "src" / "index.ts";
  // Removed first, so that a module left by an earlier test run cannot pass for the output of this
  // one.
  fs::remove_all(root / "packages");
  std::string first_run;
  // The first run has to make the folders, the second writes over an existing module; both must
  // end with the same text.
  for (int run = 0; run < 2; ++run) {
    // Standard error is merged in, so a stray warning also breaks the exact match with the single
    // "wrote" line.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(VANTOREL_DRAVIK_PROBE " 2>&1", "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    // release() takes the pipe from its owner: it is closed once, here, where the exit status can
    // be read, and not a second time by the deleter.
    EXPECT_EQ(pclose(pipe.release()), 0);
    EXPECT_EQ(out, "wrote " + module.string() + "\n");
    if (run == 0) first_run = read_file(module);
  }
  EXPECT_EQ(read_file(module), first_run);
  // A separate process must arrive at the same text as this one.
  EXPECT_EQ(first_run, render_registry());
}

}  // namespace
