#pragma once
// The "Modbus" page: the board's command table one command at a time, the device presets, the
// external port and the QVX set-point sources.
#include <QWidget>
#include <functional>
#include <vector>

namespace kv::conf {

class ConfigPages;

class ModbusPage : public QWidget {
    Q_OBJECT
public:
    ModbusPage(ConfigPages &pages, QWidget *parent = nullptr);
    // What the unit holds. The command editor is filled only when another command was shown (or
    // saved): a command typed and not yet saved survives every other change on the pages.
    void refresh();

private:
    void collect();
    // The editor from the command the page holds, over what was typed.
    void fillEditor();
    ConfigPages &m_pages;
    std::vector<std::function<void()>> m_fill;
    std::vector<std::function<void()>> m_fillEditor;
    std::vector<std::function<void()>> m_collect;
    int m_editorShown = -1;
};

} // namespace kv::conf
