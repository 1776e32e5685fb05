#pragma once

// The editor window, "Vostrel Editor": one per program, never smaller than
// 900 x 560; its content is the EditorView, with the profile bar at the top of
// its sidebar.

#include "platform/Workspace.h"
#include "ui/EditorServices.h"

#include <QMainWindow>

namespace vostrel {

class EditorView;
class ProfileBar;
class ProfileStore;

class EditorWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 560;
    // The size it opens at, where the screen is large enough.
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 740;

    explicit EditorWindow(ProfileStore& store, const Workspace& workspace = Workspace::system(),
                          EditorServices services = EditorServices(), QWidget* parent = nullptr);

    EditorView* editorView() const { return m_view; }
    ProfileBar* profileBar() const { return m_profileBar; }

    // Shows the window, or brings it forward when it is open already.
    void present();

private:
    EditorView* m_view = nullptr;
    ProfileBar* m_profileBar = nullptr;
};

} // namespace vostrel
