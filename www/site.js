// Shared by the pages of the device: reads the status values (*.info) into the
// elements that name them and sends the forms of the settings pages (*.set).
"use strict";

async function readInfo(page) {
  const answer = await fetch(page, { cache: "no-store" });
  return answer.ok ? (await answer.text()) : "";
}

// What the device answers for a value its type has no setting for.
const kNoSetting = "environment read error";

// Every element with data-info="x.info" shows that value. A table row whose value
// the device type does not have is hidden, and so is a section left without rows.
async function fillInfo() {
  for (const element of document.querySelectorAll("[data-info]")) {
    const value = await readInfo(element.dataset.info);
    element.textContent = value;
    const row = element.closest("tr");
    if (row) row.hidden = value === kNoSetting;
  }
  for (const section of document.querySelectorAll("section")) {
    const rows = section.querySelectorAll("tr");
    section.hidden = rows.length > 0 && [...rows].every((row) => row.hidden);
  }
  document.body.dataset.infoRead = "yes";
}

// A form with data-set="x.set" posts its fields there and shows the answer; one
// with data-confirm="question" posts only once the user agreed.
function wireForms() {
  for (const form of document.querySelectorAll("form[data-set]")) {
    form.addEventListener("submit", async (event) => {
      event.preventDefault();
      if (form.dataset.confirm && !window.confirm(form.dataset.confirm)) return;
      const answer = await fetch(form.dataset.set, {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams(new FormData(form)).toString(),
      });
      const result = form.querySelector(".result");
      if (result) result.textContent = answer.ok ? await answer.text() : "refused (" + answer.status + ")";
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
