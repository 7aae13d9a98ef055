// Shared by the pages of the device: reads the status values (*.info) into the
// elements that name them and sends the forms of the settings pages (*.set).
"use strict";

async function readInfo(page) {
  const answer = await fetch(page, { cache: "no-store" });
  return answer.ok ? (await answer.text()) : "";
}

// Every element with data-info="x.info" shows that value.
async function fillInfo() {
  for (const element of document.querySelectorAll("[data-info]")) {
    element.textContent = await readInfo(element.dataset.info);
  }
}

// A form with data-set="x.set" posts its fields there and shows the answer.
function wireForms() {
  for (const form of document.querySelectorAll("form[data-set]")) {
    form.addEventListener("submit", async (event) => {
      event.preventDefault();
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
