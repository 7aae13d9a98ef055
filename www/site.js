// Shared by the pages of the device: reads the status values (*.info) into the
// elements that name them and sends the forms of the settings pages (*.set).
"use strict";

// The text of a status page, "" when it cannot be read.
async function readInfo(page) {
  try {
    const answer = await fetch(page, { cache: "no-store" });
    return answer.ok ? (await answer.text()) : "";
  } catch (error) {
    return "";
  }
}

// What the device answers for a value its type has no setting for.
const kNoSetting = "environment read error";
// What a settings page answers when it refused the value or got no value.
const kRefusals = ["environment write error", "client data read error"];

// Every element with data-info="x.info" shows that value, through its
// data-map="value=text,..." when it has one. A table row whose value the device
// type does not have is hidden, and so is a section left without rows.
async function fillInfo() {
  for (const element of document.querySelectorAll("[data-info]")) {
    const value = await readInfo(element.dataset.info);
    const shown = new Map((element.dataset.map || "").split(",").map((pair) => pair.split("=")));
    element.textContent = shown.get(value) || value;
    const row = element.closest("tr");
    if (row) row.hidden = value === kNoSetting;
  }
  for (const section of document.querySelectorAll("section")) {
    const rows = section.querySelectorAll("tr");
    section.hidden = rows.length > 0 && [...rows].every((row) => row.hidden);
  }
  document.body.dataset.infoRead = "yes";
}

// Whether the device did what a form asked, by the form's data-answer:
//   "value" (default)  the setting's new value; a refusal names its error
//   "result"           "1" done, "0" failed
//   "none"             nothing when done; a refusal names its error
function accepted(form, text) {
  switch (form.dataset.answer || "value") {
    case "result": return text === "1";
    case "none": return text === "";
    default: return text !== "" && !kRefusals.includes(text);
  }
}

// Shows the outcome in the form's .result: its data-done text (or the answer)
// when done, else the error; returns whether it was done.
function showAnswer(form, done, text) {
  const result = form.querySelector(".result");
  if (result) {
    result.classList.toggle("error", !done);
    result.textContent = done ? (form.dataset.done || text) : "Error: " + text;
  }
  return done;
}

async function send(form) {
  let answer;
  try {
    answer = await fetch(form.dataset.set, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams(new FormData(form)).toString(),
    });
  } catch (error) {
    return showAnswer(form, false, "no answer from the device (" + error.message + ")");
  }
  if (!answer.ok) return showAnswer(form, false, "refused (" + answer.status + ")");
  const text = await answer.text();
  if (accepted(form, text)) return showAnswer(form, true, text);
  return showAnswer(form, false, text === "0" ? "the device could not do it" : text || "empty answer");
}

// A form with data-set="x.set" posts its fields there and shows the answer; one
// with data-confirm="question" posts only once the user agreed. Each answer is
// also an "answered" event on the form (detail: done).
function wireForms() {
  for (const form of document.querySelectorAll("form[data-set]")) {
    form.addEventListener("submit", async (event) => {
      event.preventDefault();
      if (form.dataset.confirm && !window.confirm(form.dataset.confirm)) return;
      const done = await send(form);
      form.dispatchEvent(new CustomEvent("answered", { detail: { done } }));
      fillInfo();
    });
  }
}

// Reloads the live image every `period` ms.
function watchLiveImage(image, period) {
  const reload = () => { image.src = "/live_image.jpg?t=" + Date.now(); };
  image.addEventListener("load", () => setTimeout(reload, period));
  image.addEventListener("error", () => setTimeout(reload, period * 5));
  reload();
}

window.addEventListener("DOMContentLoaded", () => {
  fillInfo();
  wireForms();
  const live = document.getElementById("live");
  if (live) watchLiveImage(live, 500);
});
