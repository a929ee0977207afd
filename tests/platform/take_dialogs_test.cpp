// The save dialog and the drag-out on a real display (the test scripts start Xvfb and set DISPLAY):
// what the dialog starts with, what it returns, and a drag that cannot begin returning at once.
#include "platform/drag_out.h"
#include "platform/event_loop.h"
#include "platform/save_dialog.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

// Fontconfig keeps the fonts the file dialog looked up for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

namespace fs = std::filesystem;

std::unique_ptr<platform::EventLoop> make_loop() {
    auto loop = platform::EventLoop::create();
    if (!loop)
        ADD_FAILURE() << "no display: " << loop.error();
    return loop ? std::move(*loop) : nullptr;
}

// What the open file dialog showed, read by a timer while the dialog runs; it then answers.
struct Seen {
    std::string name;
    std::string filter;
    std::vector<std::string> filters;
    bool confirms_overwrite = false;
    bool save = false;
    fs::path folder;
    int response = GTK_RESPONSE_CANCEL;
    bool found = false;
    // Timer ticks since the dialog was found: the chosen folder loads before the answer.
    int ticks = 0;
};

gboolean answer_dialog(gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
            continue;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(w->data);
        if (seen->found) {
            if (++seen->ticks < 10)
                break;
            // As a click on Save does.
            gtk_dialog_response(GTK_DIALOG(w->data), seen->response);
            g_list_free(windows);
            return G_SOURCE_REMOVE;
        }
        seen->found = true;
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        seen->name = name ? name : "";
        g_free(name);
        if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser))
            seen->filter = gtk_file_filter_get_name(filter);
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (GSList* f = filters; f; f = f->next)
            seen->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
        g_slist_free(filters);
        seen->confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
        seen->save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
        if (seen->response == GTK_RESPONSE_ACCEPT) {
            gtk_file_chooser_set_current_folder(chooser, seen->folder.c_str());
            gtk_file_chooser_set_current_name(chooser, "song");
        }
        break;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

TEST(SaveDialog, StartsWithTheNameAndTheOneFilterAndReturnsTheChosenPath) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    const fs::path folder = fs::temp_directory_path() / ("quillon-dialog-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL}) {
        SCOPED_TRACE(response);
        Seen seen;
        seen.folder = folder;
        seen.response = response;
        g_timeout_add(50, answer_dialog, &seen);
        auto chosen = platform::run_save_dialog({"WAV audio", "wav", "my beat"});
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.name, "my beat");
        EXPECT_EQ(seen.filter, "WAV audio");
        EXPECT_EQ(seen.filters, std::vector<std::string>{"WAV audio"});
        EXPECT_TRUE(seen.confirms_overwrite);
        EXPECT_TRUE(seen.save);
        if (response == GTK_RESPONSE_ACCEPT)
            EXPECT_EQ(chosen.value_or(""), folder / "song");
        else
            EXPECT_FALSE(chosen);
    }
    fs::remove_all(folder);
}

TEST(DragOut, ADragThatCannotBeginReturnsAtOnce) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    platform::WindowAttributes attributes;
    attributes.title = "drag source";
    attributes.width = 100;
    attributes.height = 100;
    attributes.visible = true;
    auto window = loop->create_window(attributes);
    ASSERT_TRUE(window) << window.error();
    const std::vector<std::uint8_t> png =
        platform::encode_png_rgba(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}).value();
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 4),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));

    // Outside the loop's thread ownership (no loop runs yet) nothing starts.
    EXPECT_EQ(platform::drag_file_out(**window, "/etc/hostname", png, 1), platform::DragOutcome::NotStarted);
    // Inside the loop, with no button held (the release already came), nothing starts either.
    std::optional<platform::DragOutcome> outcome;
    auto ran = loop->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        if (!std::holds_alternative<platform::AboutToWait>(event) || outcome)
            return;
        outcome = platform::drag_file_out(**window, "/etc/hostname", png, 1);
        l.exit();
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(outcome, platform::DragOutcome::NotStarted);
}

} // namespace
