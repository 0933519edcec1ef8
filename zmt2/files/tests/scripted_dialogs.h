/*
 * Test doubles for the file commands. ScriptedDialogs answers file choices and abort/retry/ignore
 * prompts from queues the test fills in advance, and records every setup, question, warning,
 * information and preview shown. TempFolder gives a test a fresh folder under the system temp
 * directory. Answers are taken front to back, one per call. A call that finds its queue empty adds
 * a gtest failure and returns no file or Abort, so a command that asks more than was scripted
 * fails the test.
 */
#pragma once
// FileCommandDialogs with scripted answers that records what the commands showed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zmt2/files/file_command_dialogs.h"

namespace zmt2::files::testing {

class ScriptedDialogs final : public FileCommandDialogs {
public:
    std::deque<std::optional<std::string>> Files;  // answers of ChooseFile, in order
    std::deque<ErrorChoice> Choices;               // answers of AskAbortRetryIgnore

    std::vector<FileDialogSetup> Setups;
    std::vector<std::pair<std::string, std::string>> Questions;
    std::vector<std::pair<std::string, std::string>> Warnings;
    std::vector<std::string> Informations;
    std::vector<DataTableDocument> Previews;

    // The setup is recorded before the queue is checked, so Setups also holds dialogs that no
    // answer was scripted for.
    std::optional<std::string> ChooseFile(const FileDialogSetup& setup) override {
        Setups.push_back(setup);
        if (Files.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return std::nullopt;
        }
        auto answer = Files.front();
        Files.pop_front();
        return answer;
    }
    // The caption and text are recorded even when no choice is left, which lets a failing test
    // show the unexpected question.
    ErrorChoice AskAbortRetryIgnore(const std::string& caption, const std::string& text) override {
        Questions.emplace_back(caption, text);
        if (Choices.empty()) {
            ADD_FAILURE() << "unexpected question " << text;
            return ErrorChoice::Abort;
        }
        const ErrorChoice answer = Choices.front();
        Choices.pop_front();
        return answer;
    }
    void ShowWarning(const std::string& caption, const std::string& text) override {
        Warnings.emplace_back(caption, text);
    }
    void ShowInformation(const std::string& text) override { Informations.push_back(text); }
    void ShowPreview(DataTableDocument document) override {
        Previews.push_back(std::move(document));
    }
};

// A new, empty folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder() {
        // The counter is static and shared by every TempFolder in the process, and the process id
        // sets processes apart, so no two folders share a name.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zmt2_files_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Clears a leftover folder of the same name, for example from an earlier run that had the
        // same process id.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // Uses the error_code overload so that a failed removal never throws from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Gives the full path of `name` inside the folder as a string.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace zmt2::files::testing
