// The toolkit's own file dialog on screen, used as a user uses it: go to a
// folder, read what the dialog lists there, choose a file type, click names,
// type a name and press the dialog's accept button. Tests that script file
// dialogs (FileDialogScript) never see what this dialog lists; these helpers
// let a test look. Reach the dialog with lftest::when_modal<QFileDialog>.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

class QFileDialog;

namespace lftest {

// Goes into `folder` (a folder the dialog has not shown before) and waits
// until the dialog has read all of it. False, with a failure, when it does
// not get there.
bool go_to_folder(QFileDialog* dlg, const std::filesystem::path& folder);

// The names (folders and files) the dialog lists in the folder it shows.
std::set<std::string> names_listed(QFileDialog* dlg);

// The file type the dialog shows as chosen, as it reads.
std::string file_type_shown(QFileDialog* dlg);
// Every file type the dialog offers, in order.
std::vector<std::string> file_types_offered(QFileDialog* dlg);
// Chooses the file type at that place of the list with the keyboard (the
// arrow keys on the list), as a user does.
void choose_file_type(QFileDialog* dlg, int index);

// Clicks the names in the dialog's list, holding Ctrl from the second on.
// False, with a failure, when one of them is not listed.
bool click_names(QFileDialog* dlg, const std::vector<std::string>& names);

// Types `name` over what the file name field holds.
void type_file_name(QFileDialog* dlg, const std::string& name);

// Clicks the dialog's accept button (Open, Save, Choose).
void press_accept(QFileDialog* dlg);

// The whole choice: goes into `folder`, puts what the dialog lists there in
// `listed`, clicks `names` and accepts. When one step fails (with a
// failure), the dialog is cancelled instead.
void choose_in(QFileDialog* dlg, const std::filesystem::path& folder, const std::vector<std::string>& names,
               std::set<std::string>* listed);

}  // namespace lftest
