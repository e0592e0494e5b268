#include "bundled_effect_editor.h"

#include <QCoreApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <utility>

#include "bundled_effect_data_adaptor.h"

namespace morvish::tarnu {

namespace {

// The QML engine of every editor window and the documents compiled in it, made by the first
// editor and kept until the application object goes. An engine per window would build its
// global objects, load the controls' types and the fonts and compile the document and its
// bindings again at every "E" click, and tear all of it down again at every close: most of the
// time from the click to the first frame. The engine goes in the application's destructor,
// before the platform; every editor window (whose root item belongs to this engine) is gone by then.
struct EditorDocuments {
  QQmlEngine engine;
  QHash<QUrl, QQmlComponent*> components;  // children of the engine
};

EditorDocuments* editor_documents = nullptr;

EditorDocuments& Documents() {
  if (editor_documents == nullptr) {
    editor_documents = new EditorDocuments;
    qAddPostRoutine([] {
      delete editor_documents;
      editor_documents = nullptr;
    });
  }
  return *editor_documents;
}

// The document at url, compiled at its first use.
QQmlComponent* Document(const QUrl& url) {
  EditorDocuments& documents = Documents();
  QQmlComponent*& component = documents.components[url];
  if (component == nullptr)
    component = new QQmlComponent(&documents.engine, url, QQmlComponent::PreferSynchronous, &documents.engine);
  return component;
}

}  // namespace

QQmlEngine* BundledEffectEditorEngine() { return &Documents().engine; }

BundledEffectWindow::BundledEffectWindow() : FixedSizeWindow<QQuickView>(BundledEffectEditorEngine(), nullptr) {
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
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  const QUrl url(QString::fromStdString(qmlUrl));
  QQmlComponent* document = Document(url);
  QObject* root = document->isReady() ? document->createWithInitialProperties(
                                            {{QStringLiteral("dataAdaptor"), QVariant::fromValue(adaptor_.get())}})
                                      : nullptr;
  // The view owns the root item from here; a document with errors shows them as setSource would.
  window_->setContent(url, document, root);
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
