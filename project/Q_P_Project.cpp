/*
 * Keeps a project's member files, its parsed metadata and its record filter in step, and converts
 * between them and the payloads exchanged with the evaluation side. Constructors delegate to the
 * private one, which sets up the shared container and publishes the name; the models are then read
 * from the container or written to it. Later access writes a model out before its member is read
 * and parses it again after its member is replaced or removed. Load requests and their replies use
 * one layout: vector 0 holds the content archive, vector 1 the serialized record.
 */
#include "project/Q_P_Project.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/optional/optional_io.hpp>
#include <sstream>
#include <stdexcept>

#include "MessageQueue/Message.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "platform/archive/Archiver.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "platform/device/DeviceGlobals.h"
#include "project/ExtractedArchiveTemporaryProject.h"
#include "project/TeachPlusProjectInterface.h"
#include "project/TransferRecords.h"
#include "project/WriteOnlyFilesystemArchiveProject.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

// getFile(), setFile() and removeFile() compare member names with these by path elements, so a
// model's member has to be named exactly like this to be kept in step with its model.
const fs::path Q_P_Project::filterPath = "filter.xml";
const fs::path Q_P_Project::metaPath = "meta.xml";
const fs::path Q_P_Project::contentPath = "content";
const fs::path Q_P_Project::environmentPath = "settings.xml";
const fs::path Q_P_Project::resultsBinPath = "results.bin";
// A received archive is at most a request long (64 MiB); what its members may
// declare beyond that is bounded by what the content may hold in memory.
const Archive::Bounds Q_P_Project::receivedBounds = {64u << 20, Q_P_Project::kContentBytes, 65536};
// Starts with a holder of its own, so a project can publish its name before
// setProjectNotification() was called.
std::shared_ptr<Q_P_Project::NameNotification> Q_P_Project::projNameNotification =
    std::make_shared<Q_P_Project::NameNotification>();

namespace {

// Stands in where the creator gives no name; it ends in ".q_p", so hasValidProjectExtension()
// accepts it.
const char* const kUndefinedName = "Undefined.q_p";

}  // namespace

const char* toString(ProjectOpenMode::Values mode) {
  switch (mode) {
    case ProjectOpenMode::OPEN_NORMAL_MODE: return "OPEN_NORMAL_MODE";
    case ProjectOpenMode::OPEN_TEACH_PLUS_PLAY: return "OPEN_TEACH_PLUS_PLAY";
    case ProjectOpenMode::CREATE_NORMAL: return "CREATE_NORMAL";
    case ProjectOpenMode::CREATE_TEACH_PLUS: return "CREATE_TEACH_PLUS";
  }
  // Reached for a value outside the listed modes, so the log calls get a printable string in that
  // case too.
  return "UNKNOWN_PROJECT_OPEN_MODE";
}

// A plain prefix test on a name relative to the projects folder, with either separator:
// "../tmp/a.q_p" matches, "tmp/a.q_p" does not.
bool isTemporaryProject(const std::string& name) {
  return boost::starts_with(name, "../tmp/") || boost::starts_with(name, "..\\tmp\\");
}

bool isTemplateProject(const std::string& name) {
  return boost::starts_with(name, "../templates/") || boost::starts_with(name, "..\\templates\\");
}

// The comparison ignores case, so "A.Q_P" passes, and so does ".q_p" with nothing before it.
bool Q_P_Project::hasValidProjectExtension(const std::string& name) {
  return name.size() >= 4 && boost::iends_with(name, ".q_p");
}

// Null turns the publishing off. Projects that are already open do not publish their name again to
// the new holder.
void Q_P_Project::setProjectNotification(std::shared_ptr<NameNotification> notification) {
  projNameNotification = std::move(notification);
}

// Members are initialized in the order of their declaration, and filter is declared before
// m_poContainer: it copies the pointer first, then m_poContainer takes it by move. With the
// declarations the other way round the filter would get an empty pointer.
Q_P_Project::Q_P_Project(std::shared_ptr<FileContainerInterface> container,
                         ProjectOpenMode::Values mode, bool hasContent, std::string fileName)
    : filter(container),
      m_poContainer(std::move(container)),
      m_bHasContent(hasContent),
      m_sFileName(std::move(fileName)),
      m_eOpenMode(mode) {
  notifyName();
}

// Content is taken as present without a look into the archive. If there is none, buildContent()
// returns None later and the load request still goes out, with kind 1 and no content.
Q_P_Project::Q_P_Project(const path& archive, ProjectOpenMode::Values mode, const FileSystem& files,
                         const std::string& name)
    : Q_P_Project(std::make_shared<ExtractedArchiveTemporaryProject>(archive), mode, true,
                  name.empty() ? FileSystem::relativeTo(archive, files.projectsPath()).generic_string()
                               : name) {
  // Both models must be read before getFile() or saveTo() is used, because those write the models
  // over their members and would replace the stored ones with defaults.
  loadMetadata();
  loadTeachPlusFilter();
  debugPrintf("~~Project constructed in mode %s, filename %s", toString(mode), m_sFileName.c_str());
}

namespace {

// Only a teach-plus recording with a known archive path writes into the archive directly.
// CREATE_NORMAL ignores a path here, and CREATE_TEACH_PLUS without one gets an extracted project
// like the rest.
std::shared_ptr<FileContainerInterface> createdContainer(ProjectOpenMode::Values mode,
                                                         const boost::optional<fs::path>& archive) {
  if (mode == ProjectOpenMode::CREATE_TEACH_PLUS && archive) {
    return std::make_shared<WriteOnlyFilesystemArchiveProject>(*archive);
  }
  return std::make_shared<ExtractedArchiveTemporaryProject>();
}

}  // namespace

Q_P_Project::Q_P_Project(ProjectOpenMode::Values mode, boost::optional<int> newProjectType,
                         const std::vector<std::string>& identifiers,
                         boost::optional<path> archivePath, boost::optional<std::string> fileName)
    : Q_P_Project(createdContainer(mode, archivePath), mode, false,
                  fileName ? *fileName : std::string(kUndefinedName)) {
  m_oDeviceIdentifiers = identifiers;
  m_oNewProjectType = newProjectType;
  // This is the condition of createdContainer() reversed: the directly written archive gets no
  // default models at this point, while an extracted project has both members from the start.
  if (!(mode == ProjectOpenMode::CREATE_TEACH_PLUS && archivePath)) {
    saveTeachPlusFilter();
    saveMetadata();
  }
  std::ostringstream type;
  // Streaming the optional itself needs optional_io.hpp and prints "--" when no type is set.
  type << newProjectType;
  debugPrintf("~~Project constructed in mode %s newProjectType:( %s ) filename:( %s )",
              toString(mode), type.str().c_str(), m_sFileName.c_str());
}

Q_P_Project::Q_P_Project()
    : Q_P_Project(ProjectOpenMode::CREATE_NORMAL, boost::none, {}, boost::none, boost::none) {}

Q_P_Project::Q_P_Project(const ContainerAdapter& archive, ProjectOpenMode::Values mode)
    : Q_P_Project(std::make_shared<ExtractedArchiveTemporaryProject>(), mode, true, kUndefinedName) {
  saveTeachPlusFilter();
  saveMetadata();
  // The delegated constructor has finished by now, so the throw runs the destructor and the
  // project gives up its hold on the container.
  if (!setContentForProjectSet(archive)) {
    throw std::runtime_error("received project archive not stored whole");
  }
  debugPrintf("~~Project constructed in mode %s, filename %s", toString(mode), m_sFileName.c_str());
}

void Q_P_Project::notifyName() const {
  // The local copy keeps the holder alive during the assignment. synchronize() locks its mutex
  // until the end of the statement, so a reader sees the old name or the new one, not a mix.
  auto notification = projNameNotification;
  if (notification) *notification->synchronize() = m_sFileName;
}

void Q_P_Project::loadMetadata() {
  // Starting from a fresh object keeps values of the former document from surviving when the new
  // one lacks them.
  m_oMetadata = Metadata();
  std::vector<uint8_t> bytes;
  m_poContainer->getFile(metaPath, bytes);
  m_oMetadata.fromXmlData(bytes);
}

bool Q_P_Project::saveMetadata() {
  std::vector<uint8_t> bytes;
  m_oMetadata.toXmlData(bytes);
  return m_poContainer->setFile(metaPath, bytes);
}

// Parses into the existing filter, which cannot be assigned: its guard is shared with collections
// handed out earlier.
void Q_P_Project::loadTeachPlusFilter() {
  std::vector<uint8_t> bytes;
  m_poContainer->getFile(filterPath, bytes);
  filter.fromXmlData(bytes);
}

bool Q_P_Project::saveTeachPlusFilter() {
  std::vector<uint8_t> bytes;
  filter.toXmlData(bytes);
  return m_poContainer->setFile(filterPath, bytes);
}

// The model is written out first, so a record added or removed in memory shows up in the
// "filter.xml" a caller reads here.
bool Q_P_Project::getFile(const path& member, std::vector<uint8_t>& bytes) {
  if (member == filterPath) saveTeachPlusFilter();
  if (member == metaPath) saveMetadata();
  return m_poContainer->getFile(member, bytes);
}

// The reload reads what the container now holds and not the bytes passed in, so the model follows
// the stored member even if the write failed.
bool Q_P_Project::setFile(const path& member, const std::vector<uint8_t>& bytes) {
  const bool stored = m_poContainer->setFile(member, bytes);
  if (member == filterPath) loadTeachPlusFilter();
  if (member == metaPath) loadMetadata();
  return stored;
}

// Without the reload the next getFile() or saveTo() would write the old values back and undo the
// removal.
bool Q_P_Project::removeFile(const path& member) {
  const bool removed = m_poContainer->removeFile(member);
  if (member == filterPath) loadTeachPlusFilter();
  if (member == metaPath) loadMetadata();
  return removed;
}

bool Q_P_Project::saveTo(const path& target) {
  // Has to come before saveMetadata(), or the archive would carry the timestamps as they were
  // before this save.
  m_oMetadata.updateTimestampsBeforeSaving();
  // A model that did not reach its member would be saved as it was before.
  if (!saveMetadata() || !saveTeachPlusFilter()) {
    debugPrintf("Error: project not saved to %s: its models cannot be stored", target.c_str());
    return false;
  }
  const bool saved = m_poContainer->saveArchiveTo(target);
  if (saved) debugPrintf("Saved project to %s", target.c_str());
  return saved;
}

// None and Broken both become false here; onProjectLoad() needs the difference and calls
// buildContent() itself. After Broken the adapter may hold part of an archive.
bool Q_P_Project::getContent(ContainerAdapter& adapter) { return buildContent(adapter) == Content::Built; }

Q_P_Project::Content Q_P_Project::buildContent(ContainerAdapter& adapter) {
  const PathList files = m_poContainer->listFiles().filter(contentPath);
  adapter.clear();
  if (files.size() == 0) {
    debugPrintf("ERROR! No 'content/' folder found in project. Either the project is invalid, or it "
                "uses the old project format.");
    return Content::None;
  }
  Archive::Archiver writer(adapter, 0);
  debugPrintf("~~loading content~~list");
  std::vector<uint8_t> bytes;
  std::size_t total = 0;
  for (const path& file : files) {
    if (!getFile(file, bytes)) {
      debugPrintf("Error: project content (%s) cannot be read", file.c_str());
      return Content::Broken;
    }
    total += bytes.size();
    // Checked before the member is written, and on the sum of the member sizes: 200 MiB followed
    // by 100 MiB ends as Broken at the second member, while exactly 256 MiB passes.
    if (total > kContentBytes) {
      debugPrintf("Error: project content above %zu bytes", kContentBytes);
      return Content::Broken;
    }
    // Only the last path element goes into the archive: "content/a.bin" is written as "a.bin", and
    // setContent() with asIs false puts "content/" back.
    if (!writer.push_back(file.filename().string(), bytes)) return Content::Broken;
  }
  debugPrintf("~~loading content~~contentTar");
  return writer.close() ? Content::Built : Content::Broken;
}

bool Q_P_Project::setContent(const ContainerAdapter& adapter, bool asIs) {
  // Old members go first, so none that the new archive lacks stays behind. It also means that a
  // failure further down does not bring the former content back.
  m_poContainer->removeDirectory(contentPath);
  if (adapter.empty()) return true;  // no members at all
  Archive::Archiver reader(adapter, 0);
  // One walk, however many members.
  bool stored = false;
  // A received project is handed to the container whole and under bounds, whereas a save reply
  // holds bare content members, each of which gets the "content" prefix.
  if (asIs) {
    reader.setBounds(receivedBounds);
    stored = m_poContainer->setFilesFrom(reader);
  } else {
    stored = reader.forEach([&](const Archive::Member& member) {
      return m_poContainer->setFile(contentPath / member.name, member.bytes);
    });
  }
  if (!stored) {
    // An empty reader message means that the archive itself was readable and the container refused
    // a member.
    debugPrintf("Error: project content not stored whole: %s",
                reader.getErrorMessage().empty() ? "a member cannot be written"
                                                 : reader.getErrorMessage().c_str());
  }
  return stored;
}

bool Q_P_Project::setEnvironment(const cEnvironment& environment) {
  // The first environment stored stays: a later save finds the member, leaves it alone and reports
  // success.
  if (m_poContainer->listFiles().exists(environmentPath)) return true;
  std::string text;
  {
    // Secrets are masked in this text: the archive leaves the device.
    EnvLockGuard lock(const_cast<cEnvironment&>(environment));
    environment.saveEnvToXmlString(text, E_ENV_SAVE_ALL);
  }
  return m_poContainer->setFile(environmentPath, std::vector<uint8_t>(text.begin(), text.end()));
}

bool Q_P_Project::onProjectLoad(std::vector<uint8_t>& payload, boost::any& attachment,
                                Message& message, WebVisualization::VisualizationARMImpl*,
                                boost::optional<int> focus) {
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
  ProjectArmToDspData record(vectors);
  record.fileName = m_sFileName;
  record.author = m_oMetadata.getAuthor();
  record.newProjectType = m_oNewProjectType;
  record.teachPlus = ProjectOpenMode::isTeachPlus(m_eOpenMode);
  record.focus = focus;
  // Without its content the project goes as it is: the evaluation side then
  // ends the load as failed.
  if (m_bHasContent && buildContent(vectors) == Content::Broken) return false;
  IpcOnlyParams params;
  // Only playback gets the collections; in the other modes the attachment is a default
  // IpcOnlyParams. The receiver has to take it out of the any as exactly this type.
  if (m_eOpenMode == ProjectOpenMode::OPEN_TEACH_PLUS_PLAY) {
    params.collections = filter.getDeviceDataCollectionVector();
  }
  attachment = params;
  record.identifiers = m_oDeviceIdentifiers;
  record.kind = m_bHasContent ? 1 : 0;
  record.results = filter.getPointureResults();
  // The content was built in the first vector. Moving on before clear() keeps it and puts the
  // record into the second, where the readers of replies look as well.
  vectors.nextVector();
  vectors.clear();
  BinarySerializer::serialize(record, vectors);
  message.setTokenRouting(E_TOKEN_ROUTING_LOAD);
  // Set only once the request is complete: the early return for broken content leaves the flag,
  // the attachment and the routing as they were.
  Device::globals().u8ReadyFlag = 1;
  return true;
}

bool Q_P_Project::onProjectSave(const std::vector<uint8_t>& payload, const cEnvironment& environment,
                                WebVisualization::VisualizationARMImpl*) {
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ProjectDspToArmData record(vectors);
  // The record is read before anything is changed, although it lies behind the content, so an
  // invalid reply can be turned down with the project intact.
  vectors.selectVector(1);
  if (!BinarySerializer::deserialize(record, vectors)) {
    debugPrintf("Error: project-save reply without a valid record; project left as it was");
    return false;
  }
  if (!record.fileName.empty()) m_oMetadata.setTitleIfNotExistent(path(record.fileName).stem().string());
  m_oMetadata.updateCreatorAndAuthor(record.user);
  m_oMetadata.setVersion(record.version);
  // A tree without a recording device (no name, or no sample) must not put a
  // junk first device in front of the real one.
  const bool sample = !record.deviceName.empty() && record.sampleType != ImagePclType::UNDEFINED &&
                      record.sampleType != ImagePclType::NO_DEVICE;
  if (sample) {
    TeachPlusProjectInterface teachPlus(*this);
    const auto type = static_cast<ImagePclType::Values>(record.sampleType);
    teachPlus.init(record.deviceName, type);
    // The mode test applies to both alternatives: a teach-plus project keeps its records.
    // Otherwise record 0 is removed before the sample is added as number 0, so that the sample
    // replaces it.
    if ((teachPlus.hasNoValidData() || !m_poContainer->projectFileExists()) &&
        !ProjectOpenMode::isTeachPlus(m_eOpenMode)) {
      teachPlus.removeData(0);
      teachPlus.addData(record.deviceName, 0, record.sample, type);
    }
  }
  vectors.selectVector(0);
  // The environment is stored only after the content was stored whole. The metadata set above
  // waits in memory for saveTo() or a getFile() of its member.
  return setContent(vectors, false) && setEnvironment(environment);
}

void Q_P_Project::onProjectGet(std::vector<uint8_t>& payload) {
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ProjectDspToArmData record(vectors);
  vectors.selectVector(1);
  BinarySerializer::deserialize(record, vectors);
  vectors.selectVector(0);
  std::vector<uint8_t> archive;
  // A teach-plus project needs "results.bin" added, so its content is copied member by member into
  // a new archive; otherwise the content vector is returned as it is.
  if (ProjectOpenMode::isTeachPlus(m_eOpenMode)) {
    const ContainerAdapter& content = vectors;
    Archive::Archiver reader(content, 0);
    VectorAdapter out(archive);
    {
      Archive::Archiver writer(out, 0);
      reader.forEach([&](const Archive::Member& member) {
        return writer.push_back(member.name, member.bytes);
      });
      // The results must reach the filter before the blob is made from it. They also stay there
      // for the next load request.
      filter.setPointureResults(record.results);
      std::vector<uint8_t> blob;
      filter.toResultsBlob(blob);
      writer.push_back(resultsBinPath.string(), blob);
    }
  } else {
    vectors.toVector(archive);
  }
  // The adapters read from payload, so it is replaced only after the last use of them.
  payload = std::move(archive);
}
