/*
 * Sets up the process: message handler, Basic style, platform preference, application, termination
 * signals and the JUCE–Qt bridge. It then builds the engine, project controller, view model,
 * device controller and QML objects, runs the event loop and destroys everything in a fixed order.
 * Three timers drive the view model: an 8 ms poll, a 5 s auto-save check and a zero-delay single
 * shot that hands over the file argument once the loop runs. The exit code is 1 unless the main
 * window loaded.
 */
#include "program.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <string>

#include "application.h"
#include "audio_device_controller.h"
#include "corvane/log.h"
#include "corvane_ffi.h"
#include "device_preparation.h"
#include "juce_qt_bridge.h"
#include "message_handler.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_registration.h"
#include "qml_view_context.h"
#include "startup.h"

namespace morvish::tarnu {

namespace {

using EnginePtr = std::unique_ptr<EngineHandle, decltype(&engine_free)>;
using ControllerPtr = std::unique_ptr<ProjectController, decltype(&project_free)>;

// Lines that bypass the message handler: they are the program's last words.
void printLine(const std::string& text) {
  corvane::log::write_whole_line(corvane::log::Stream::standard_output, text + "\n");
}

void reportFirstFrame(QQmlApplicationEngine& qmlEngine) {
  // Reporting happens only when the variable is set and non-empty; the single-shot connection on
  // the first QQuickWindow root fires once.
  if (qEnvironmentVariableIsEmpty("CORVANE_REPORT_FIRST_FRAME")) return;
  for (QObject* root : qmlEngine.rootObjects()) {
    if (auto* window = qobject_cast<QQuickWindow*>(root)) {
      QObject::connect(
          window, &QQuickWindow::frameSwapped, window, [] { qInfo("first frame"); }, Qt::SingleShotConnection);
      return;
    }
  }
}

// Everything between the application (with the bridge) and its end.
int runWithApplication(Application& application, const QUrl& rootDocument) {
  const QString file = fileArgument(QCoreApplication::arguments());
  PluginCatalog catalog(knownPluginListUrl().toLocalFile().toUtf8().toStdString());
  PluginInstanceRegistry registry;

  // A null engine or controller aborts with status 1 before any view object exists.
  EnginePtr engine(engine_new(), &engine_free);
  if (engine == nullptr) {
    printLine("failed to create audio engine, aborting");
    return 1;
  }
  ControllerPtr controller(project_new(), &project_free);
  if (controller == nullptr) {
    printLine("failed to create data model for the project, aborting");
    return 1;
  }

  // The view model holds raw pointers to the catalog, registry, controller and engine, all of
  // which are destroyed after it.
  auto viewModel =
      std::make_unique<ProjectViewModel>(&application, controller.get(), engine.get(), &catalog, &registry);
  auto deviceController =
      std::make_unique<AudioDeviceController>(makeDeviceAudioCallback(engine.get(), *viewModel, registry));
  auto qmlAudioEngine = std::make_unique<QmlAudioEngine>(engine.get(), deviceController.get());
  auto qmlEngine = std::make_unique<QQmlApplicationEngine>();
  auto viewContext = std::make_unique<QmlViewContext>();
  registerQmlTypes(viewContext.get(), qmlAudioEngine.get(), viewModel.get());
  // Loading comes after registerQmlTypes so the document can resolve the registered types.
  qmlEngine->load(rootDocument);

  int exitCode = 1;
  auto pollTimer = std::make_unique<QTimer>();
  auto autoSaveTimer = std::make_unique<QTimer>();
  auto handOverTimer = std::make_unique<QTimer>();
  // Without a root object the event loop never runs and the exit code stays 1.
  if (qmlEngine->rootObjects().isEmpty()) {
    // A program without its window would run on unseen.
    qCritical("failed to load the main window");
  } else {
    reportFirstFrame(*qmlEngine);
    QObject::connect(pollTimer.get(), &QTimer::timeout, viewModel.get(), &ProjectViewModel::tick);
    pollTimer->start(8);
    QObject::connect(autoSaveTimer.get(), &QTimer::timeout, viewModel.get(), &ProjectViewModel::autoSaveIfNeeded);
    autoSaveTimer->start(5000);
    handOverTimer->setSingleShot(true);
    QObject::connect(handOverTimer.get(), &QTimer::timeout, viewModel.get(),
                     [&viewModel, file] { handOverFileArgument(*viewModel, file); });
    handOverTimer->start(0);
    exitCode = Application::exec();
  }

  // The device is closed first, so its callback stops before the view model and registry it was
  // built with are destroyed.
  deviceController->CloseAudioDevice();
  printLine("application about to exit with status code " + std::to_string(exitCode));
  // The timers go before the objects they call into.
  handOverTimer.reset();
  autoSaveTimer.reset();
  pollTimer.reset();
  // The documents hold the singletons until their engine is gone.
  qmlEngine.reset();
  viewContext.reset();
  qmlAudioEngine.reset();
  // The remaining objects are destroyed in reverse order of creation; the controller and engine
  // are freed last because the others hold raw pointers to them.
  deviceController.reset();
  viewModel.reset();
  controller.reset();
  engine.reset();
  return exitCode;
}

}  // namespace

int runProgram(int& argc, char** argv, const QUrl& rootDocument) {
  qInstallMessageHandler(messageHandler);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  preferX11Platform();
  // The style and platform choices are made before the application object exists.
  Application application(argc, argv);
  TerminationSignals terminationSignals;
  JuceQtBridge bridge;
  // The termination signals and the bridge are locals of this frame, so they live for the whole
  // run.
  return runWithApplication(application, rootDocument);
}

}  // namespace morvish::tarnu
