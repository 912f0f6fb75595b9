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
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void collect();
    ConfigPages &m_pages;
    std::vector<std::function<void()>> m_fill;
    std::vector<std::function<void()>> m_collect;
    QWidget *m_cmdNum = nullptr;
    QWidget *m_orxReg = nullptr;
    bool m_filling = false;
};

} // namespace kv::conf
