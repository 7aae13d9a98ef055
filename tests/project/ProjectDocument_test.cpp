/*
 * Takes whole projects through creating, saving, loading, exchanging data with the evaluation side
 * and closing. The reply() helper builds a message as that side sends it, with a content archive
 * in the first vector and a serialized record in the second; the load requests the tests unpack
 * have the same layout. Saved files are checked with tar and python3, archives in memory with the
 * Archiver. Some tests use a Q_P_Project directly, others go through ProjectLifetimeOwner, which
 * can close or replace the project while other objects still refer to its data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "MessageQueue/Message.h"
#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "platform/archive/Archiver.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "tests/platform/idata/RecordBitmap.h"
#include "project/ProjectLifetimeOwner.h"
#include "project/TransferRecords.h"
#include "tests/utils/PrivateRoots.h"

namespace {

namespace fs = boost::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A command that cannot be started and one that prints nothing both give an empty string; the exit
// status is not looked at.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe) ::pclose(pipe);
  return out;
}

// A reply of the evaluation side: a content archive of these entries, then the record.
std::vector<uint8_t> reply(const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::string& device, int32_t sampleType,
                           std::map<uint32_t, uint32_t> results = {}) {
  std::vector<uint8_t> payload;
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
  {
    // The scope ends the writer before nextVector() opens the second vector, so whatever it still
    // writes at its end belongs to the archive.
    Archive::Archiver writer(vectors, 0);
    for (const auto& e : entries) writer.push_back(e.first, bytesOf(e.second));
  }
  vectors.nextVector();
  ProjectDspToArmData record(vectors);
  record.user = "ann";
  record.version = "2.6";
  record.fileName = "saved.q_p";
  record.deviceName = device;
  // The sample is plain text and no bitmap. It is easy to compare as bytes, but it cannot be
  // decoded as an image.
  record.sample = bytesOf("sample-" + device);
  record.sampleType = sampleType;
  record.results = std::move(results);
  BinarySerializer::serialize(record, vectors);
  return payload;
}

std::vector<std::string> membersOf(const std::vector<uint8_t>& archive) {
  const VectorAdapter in(archive);
  // The archive is listed straight from memory, without a file on disk.
  Archive::Archiver reader(in, 0);
  return reader.list(Archive::NoFilter());
}

class ProjectDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oRoot = fs::temp_directory_path() / fs::unique_path("document-%%%%-%%%%");
    fs::create_directories(m_oRoot);
    EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), m_oEnvironment);
  }
  void TearDown() override { fs::remove_all(m_oRoot); }
  fs::path m_oRoot;
  cEnvironment m_oEnvironment;
  const PrivateRoots m_oRoots;  // the projects folder the names are taken relative to
};

TEST_F(ProjectDocument, ACreatedProjectSavedAtOnceHoldsOnlyItsTwoModels) {
  Q_P_Project project(ProjectOpenMode::CREATE_NORMAL, boost::none, {"cam-1"}, boost::none,
                      boost::none);
  // A project without a path still has a name.
  EXPECT_EQ(project.fileName(), "Undefined.q_p");
  const fs::path target = m_oRoot / "new.q_p";
  ASSERT_TRUE(project.saveTo(target));
  // The device given at creation adds no member of its own, and without a save reply there is
  // neither content nor a settings snapshot.
  EXPECT_EQ(run("tar -tf " + target.string()), "filter.xml\nmeta.xml\n");
}

TEST_F(ProjectDocument, SaveReplyThenSaveThenOpenGivesTheSameProjectBack) {
  // A known password has to be in the environment first, or its absence from the snapshot would
  // prove nothing.
  ASSERT_TRUE(m_oEnvironment.setValue("web-passwd", "s3cret-pw"));
  ProjectLifetimeOwner owner;
  ASSERT_TRUE(owner.newNormalProject({"cam-1"}));
  // This one reply brings four things into the archive checked below: its entries below
  // "content/", its sample as record 0 of "cam", the settings snapshot, and the author "ann" in
  // the metadata.
  owner.onProjectSave(reply({{"tree.xml", "<tree/>"}, {"values.bin", "123"}}, "cam", 0),
                      m_oEnvironment, nullptr);
  const fs::path target = m_oRoot / "saved.q_p";
  ASSERT_TRUE(owner.saveTo(target.string()));
  EXPECT_EQ(run("tar -tf " + target.string()),
            "cam/0000000000.bmp\ncontent/tree.xml\ncontent/values.bin\nfilter.xml\nmeta.xml\n"
            "settings.xml\n");
  EXPECT_EQ(run("python3 -c \"import tarfile,sys;t=tarfile.open('" + target.string() +
                "');sys.stdout.write(t.extractfile('content/values.bin').read().decode())\""),
            "123");
  // The snapshot of the settings carries no secret.
  const std::string settings = run("tar -xOf " + target.string() + " settings.xml");
  // The setting's name must be present, which shows that it was written without its value and not
  // simply left out.
  EXPECT_NE(settings.find("web-passwd"), std::string::npos);
  EXPECT_EQ(settings.find("s3cret-pw"), std::string::npos);

  ASSERT_TRUE(owner.load(target.string(), false, m_oRoots.files()));
  Q_P_Project& opened = *owner.getProject();
  EXPECT_EQ(opened.metadata().getAuthor(), "ann");
  EXPECT_EQ(opened.filter.size(), 1);
  // The target lies outside the projects folder, so its relative name has to climb first.
  EXPECT_EQ(opened.fileName().rfind("../", 0), 0u);

  Message request;
  owner.onProjectLoad(request, request.m_oAttachment, nullptr, 3);
  VectorAdapter base(request.data());
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ProjectArmToDspData record(vectors);
  // The record is in vector 1 and the archive in vector 0, so the adapter has to be switched
  // before each read.
  vectors.selectVector(1);
  ASSERT_TRUE(BinarySerializer::deserialize(record, vectors));
  EXPECT_EQ(record.kind, 1);
  EXPECT_EQ(record.author, "ann");
  EXPECT_TRUE(record.focus && *record.focus == 3);
  vectors.selectVector(0);
  std::vector<uint8_t> content;
  vectors.toVector(content);
  // The names have lost the "content/" they carry in the project file.
  EXPECT_EQ(membersOf(content), (std::vector<std::string>{"tree.xml", "values.bin"}));
  // The project was not opened as a Teach Plus one, so no recorded samples go along with the
  // request.
  EXPECT_TRUE(boost::any_cast<IpcOnlyParams>(request.m_oAttachment).collections == nullptr);
}

// The name is the one below the projects folder of the roots the opener was handed.
TEST_F(ProjectDocument, AnOpenedProjectIsNamedBelowTheGivenProjectsFolder) {
  m_oRoots.insertCard();
  const fs::path folder = m_oRoots.files().projectsPath() / "line";
  fs::create_directories(folder);
  ProjectLifetimeOwner saver;
  ASSERT_TRUE(saver.newNormalProject({"cam-1"}));
  ASSERT_TRUE(saver.saveTo((folder / "a.q_p").string()));
  const struct {
    std::string path;  // as the command thread hands it on
    bool relative;
  } kCases[] = {{(folder / "a.q_p").string(), false}, {"line/a.q_p", true}};
  // The full path and the one relative to the projects folder must lead to the same file and the
  // same name.
  for (const auto& c : kCases) {
    ProjectLifetimeOwner owner;
    ASSERT_TRUE(owner.load(c.path, false, m_oRoots.files())) << c.path;
    EXPECT_EQ(owner.getProject()->fileName(), "line/a.q_p") << c.relative;
  }
}

TEST_F(ProjectDocument, TheSettingsSnapshotIsTheFirstOnes) {
  Q_P_Project project;
  project.onProjectSave(reply({}, "cam", 0), m_oEnvironment, nullptr);
  std::vector<uint8_t> first;
  ASSERT_TRUE(project.getFile("settings.xml", first));
  // The setting changes between two save replies, so a snapshot taken again would differ from the
  // first.
  m_oEnvironment.setValue("Description", "changed description");
  project.onProjectSave(reply({}, "cam", 0), m_oEnvironment, nullptr);
  std::vector<uint8_t> second;
  ASSERT_TRUE(project.getFile("settings.xml", second));
  EXPECT_EQ(first, second);
}

TEST_F(ProjectDocument, AJunkFirstDeviceNeverTakesRecordZeroOfTheRealOne) {
  Q_P_Project project;
  // A reply without a device name must leave no trace in the filter. Were it kept as a device, or
  // its record counted, "cam" would not be the only device with its sample at number 0.
  project.onProjectSave(reply({}, "", 3), m_oEnvironment, nullptr);
  project.onProjectSave(reply({}, "cam", 0), m_oEnvironment, nullptr);
  const auto devices = project.filter.devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "cam");
  ASSERT_EQ(devices[0].records.size(), 1u);
  EXPECT_EQ(devices[0].records[0].fileName, "cam/0000000000.bmp");
  std::vector<uint8_t> sample;
  ASSERT_TRUE(project.getFile("cam/0000000000.bmp", sample));
  EXPECT_EQ(sample, bytesOf("sample-cam"));
}

TEST_F(ProjectDocument, ATeachPlusPlayProjectKeepsItsRecordsAndItsGetAddsTheResults) {
  ProjectLifetimeOwner recorder;
  ASSERT_TRUE(recorder.newNormalProject());
  recorder.onProjectSave(reply({{"tree.xml", "t"}}, "cam", 0), m_oEnvironment, nullptr);
  // Index 1 is just past the single record from the reply, so this becomes record 1, a real 4 by 3
  // bitmap with every pixel 0x22.
  recorder.getTeachPlus().insertData(1, greyRecord(4, 3, 0x22));
  const fs::path target = m_oRoot / "tp.q_p";
  ASSERT_TRUE(recorder.saveTo(target.string()));

  ProjectLifetimeOwner owner;
  ASSERT_TRUE(owner.load(target.string(), true, m_oRoots.files()));
  owner.onProjectSave(reply({{"tree.xml", "t"}}, "cam", 0), m_oEnvironment, nullptr);
  // The reply carried another sample, but a project opened for playing does not take it in. The
  // count is of records and not of devices: two, both belonging to "cam".
  EXPECT_EQ(owner.filter().size(), 2);
  std::vector<uint8_t> payload = reply({{"a", "1"}, {"b", "2"}}, "cam", 0, {{0, 1}, {1, 2}});
  // The payload is rewritten in place. It goes in as archive and record and comes out as the bare
  // archive, here with the results added as one more member.
  owner.onProjectGet(payload);
  EXPECT_EQ(membersOf(payload), (std::vector<std::string>{"a", "b", "results.bin"}));

  Message request;
  owner.onProjectLoad(request, request.m_oAttachment, nullptr, boost::none);
  auto collections = boost::any_cast<IpcOnlyParams>(request.m_oAttachment).collections;
  ASSERT_TRUE(collections);
  ASSERT_EQ(collections->size(), 1u);
  EXPECT_EQ((*collections)[0]->collectionSize(), 2u);
  EXPECT_EQ((*collections)[0]->collectionType(), 1);
  // The device library's image of the record file, not its bytes.
  auto sample = (*collections)[0]->getImage(1);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->width, 4);
  EXPECT_EQ(sample->height, 3);
  // 4 times 3 gives the 12 grey pixels.
  EXPECT_EQ(sample->pixels, std::vector<uint8_t>(12, 0x22));
  EXPECT_FALSE((*collections)[0]->getImage(2));
  // Record 0 holds the save reply's bytes, which are no bitmap.
  EXPECT_FALSE((*collections)[0]->getImage(0));

  // The project goes; the collection keeps its entry and its files.
  owner.close();
  EXPECT_EQ((*collections)[0]->collectionSize(), 2u);
  // Reading the image again needs the record's file, so the collection must keep the files alive
  // after the owner has let go of the project.
  ASSERT_TRUE((*collections)[0]->getImage(1));

  Q_P_Project normal;
  std::vector<uint8_t> plain = reply({{"a", "1"}}, "cam", 0);
  // The archive is copied out before the call, because onProjectGet overwrites the payload. A
  // normal project must return exactly these bytes, with no results added.
  std::vector<uint8_t> expected;
  {
    VectorAdapter base(plain);
    MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
    vectors.toVector(expected);
  }
  normal.onProjectGet(plain);
  EXPECT_EQ(plain, expected);
}

TEST_F(ProjectDocument, TheModelsAreTheTruthForTheirMembers) {
  Q_P_Project project;
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(project.getFile("meta.xml", first));
  ASSERT_TRUE(project.getFile("meta.xml", second));
  // Both reads are written from the model, so reading alone must not change anything in it, such
  // as the date.
  EXPECT_EQ(first, second);
  // The bytes are parsed into the model at once; the author is visible without saving or loading
  // again.
  ASSERT_TRUE(project.setFile("meta.xml", bytesOf("<meta><author>bob</author></meta>")));
  EXPECT_EQ(project.metadata().getAuthor(), "bob");
  ASSERT_TRUE(project.setFile("filter.xml", bytesOf("<filterSettings><devices><d name=\"c\"/>"
                                                    "</devices></filterSettings>")));
  EXPECT_EQ(project.filter.devices().size(), 1u);
  EXPECT_TRUE(project.removeFile("filter.xml"));
  // Removing the member empties the model behind it, or the old device would come back at the next
  // save.
  EXPECT_EQ(project.filter.devices().size(), 0u);
  // The two models' members are handled by the project itself, but other names still have to pass
  // the container's check.
  EXPECT_FALSE(project.setFile("../escape", bytesOf("x")));
  EXPECT_FALSE(project.getFile("/etc/passwd", first));
}

TEST_F(ProjectDocument, AProjectWithoutContentSendsKindOneAndNoArchive) {
  ProjectLifetimeOwner owner;
  // No bytes at all still open as a project.
  ASSERT_TRUE(owner.loadFromMemory({}, false));
  Message request;
  owner.onProjectLoad(request, request.m_oAttachment, nullptr, boost::none);
  VectorAdapter base(request.data());
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ProjectArmToDspData record(vectors);
  vectors.selectVector(1);
  ASSERT_TRUE(BinarySerializer::deserialize(record, vectors));
  EXPECT_EQ(record.kind, 1);
  vectors.selectVector(0);
  // The first vector is still there but empty, so the record keeps its place as the second one.
  EXPECT_EQ(vectors.size(), 0u);
}

TEST_F(ProjectDocument, ARecordingWritesIntoItsArchiveAndIsCompleteWhenClosed) {
  const fs::path target = m_oRoot / "TeachPlus.q_p";
  ProjectLifetimeOwner recorder;
  ASSERT_TRUE(recorder.createTeachPlusForRecording(target.string()));
  TeachPlusSaveDspToArmData sample;
  sample.sample = bytesOf("img");
  sample.chunkData = {"c", {{"gain", "1"}}};
  EXPECT_TRUE(recorder.getTeachPlus().addData("cam", 0, sample, ImagePclType::IMAGE));
  // addData takes the pairs out of the caller's sample, so a sample passed a second time no longer
  // has them.
  EXPECT_TRUE(sample.chunkData.pairs.empty());
  EXPECT_FALSE(recorder.getTeachPlus().addData("cam", 1, sample, ImagePclType::UNDEFINED));
  ASSERT_TRUE(recorder.saveTo(target.string()));
  recorder.close();
  // A recording is written as it happens: the sample comes first and the two models follow at the
  // save. That is why the order is not the path order of a normal save.
  EXPECT_EQ(run("tar -tf " + target.string()), "cam/0000000000.bmp\nmeta.xml\nfilter.xml\n");
}

TEST(ProjectNames, TemporaryTemplateAndExtension) {
  // The prefix counts only with its closing separator, which may be a slash or a backslash, so
  // "../tmp" alone is not enough.
  EXPECT_TRUE(isTemporaryProject("../tmp/"));
  EXPECT_TRUE(isTemporaryProject("..\\tmp\\a"));
  EXPECT_FALSE(isTemporaryProject("../tmp"));
  EXPECT_FALSE(isTemporaryProject("./tmp/x"));
  EXPECT_TRUE(isTemplateProject("../templates/a.q_p"));
  EXPECT_FALSE(isTemplateProject("templates/a.q_p"));
  EXPECT_EQ(std::string(toString(ProjectOpenMode::CREATE_TEACH_PLUS)), "CREATE_TEACH_PLUS");
  // 9 is no mode, and the function must still return a text for it.
  EXPECT_EQ(std::string(toString(static_cast<ProjectOpenMode::Values>(9))), "UNKNOWN_PROJECT_OPEN_MODE");
}

}  // namespace
