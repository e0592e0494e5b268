#include "bundled_effect_editor.h"

#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <utility>

#include "bundled_effect_data_adaptor.h"

namespace morvish::tarnu {

BundledEffectWindow::BundledEffectWindow() : FixedSizeWindow<QQuickView>(static_cast<QWindow*>(nullptr)) {
  setFlag(Qt::Dialog, true);
}

BundledEffectEditor::BundledEffectEditor(int width, int height, const std::string& qmlUrl, const std::string& title,
                                         std::vector<AudioPluginParameter>& parameters)
    : adaptor_(std::make_unique<BundledEffectDataAdaptor>(&parameters)),
      window_(std::make_unique<BundledEffectWindow>()) {
  // The adaptor's pointer travels to the document in a QVariant.
  static const int registered = qRegisterMetaType<BundledEffectDataAdaptor*>();
  (void)registered;
  // The document reads the adaptor; it never owns it.
  QQmlEngine::setObjectOwnership(adaptor_.get(), QQmlEngine::CppOwnership);
  window_->setInitialProperties({{QStringLiteral("dataAdaptor"), QVariant::fromValue(adaptor_.get())}});
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  window_->setSource(QUrl(QString::fromStdString(qmlUrl)));
  window_->setTitle(QString::fromStdString(title));
  window_->setFixedSize(width, height);
  window_->setCloseCallback([this] { closed_ = true; });
  window_->show();
}

BundledEffectEditor::~BundledEffectEditor() {
  window_->setCloseCallback(nullptr);
  window_.reset();
  adaptor_->SetParameterChangedCallback(nullptr);
  adaptor_.reset();
}

void BundledEffectEditor::SetParameterChangedCallback(std::function<void()> callback) {
  adaptor_->SetParameterChangedCallback(std::move(callback));
}

}  // namespace morvish::tarnu
